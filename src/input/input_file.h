// The input data file, read line by line and repositioned to its beginning
// for every pass of the job.
#pragma once

#include <cstdio>
#include <string>

namespace dolva {

class InputFile {
 public:
  InputFile() = default;
  ~InputFile();
  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;

  bool Open(const std::string& path);
  // Opens text held in memory (tests, fuzzing).
  void OpenText(std::string text);
  // The next line without its line end; false at end of file.
  bool ReadLine(std::string& line);
  void Rewind();
  // How messages name the file: "Input data file <path>", or "The input
  // data file" for text held in memory.
  const std::string& Name() const { return name_; }

 private:
  std::FILE* file_ = nullptr;
  std::string text_;
  std::size_t pos_ = 0;
  bool inMemory_ = false;
  std::string name_ = "The input data file";
};

}  // namespace dolva
