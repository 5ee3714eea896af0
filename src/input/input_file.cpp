#include "input/input_file.h"

#include <utility>

namespace dolva {

InputFile::~InputFile() {
  if (file_ != nullptr) std::fclose(file_);
}

bool InputFile::Open(const std::string& path) {
  if (file_ != nullptr) std::fclose(file_);
  file_ = nullptr;
  inMemory_ = false;
  text_.clear();
  pos_ = 0;
  // Binary mode: line ends are handled here, so a file written with CR LF
  // reads the same on every platform.
  file_ = std::fopen(path.c_str(), "rb");
  name_ = "Input data file " + path;
  return file_ != nullptr;
}

void InputFile::OpenText(std::string text) {
  if (file_ != nullptr) std::fclose(file_);
  file_ = nullptr;
  text_ = std::move(text);
  pos_ = 0;
  inMemory_ = true;
  name_ = "The input data file";
}

bool InputFile::ReadLine(std::string& line) {
  line.clear();
  bool gotAny = false;
  if (inMemory_) {
    if (pos_ >= text_.size()) return false;
    std::size_t end = text_.find('\n', pos_);
    if (end == std::string::npos) end = text_.size();
    line.assign(text_, pos_, end - pos_);
    pos_ = end < text_.size() ? end + 1 : end;
    gotAny = true;
  } else {
    if (file_ == nullptr) return false;
    int c;
    while ((c = std::fgetc(file_)) != EOF) {
      gotAny = true;
      if (c == '\n') break;
      line.push_back(static_cast<char>(c));
    }
  }
  while (!line.empty() && line.back() == '\r') line.pop_back();
  return gotAny;
}

void InputFile::Rewind() {
  if (inMemory_) {
    pos_ = 0;
  } else if (file_ != nullptr) {
    std::rewind(file_);
  }
}

}  // namespace dolva
