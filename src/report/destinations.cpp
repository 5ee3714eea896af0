#include "report/destinations.h"

#include <cstdlib>

namespace dolva {

void Sink::WriteLine(std::string_view laidOut) {
  char control = laidOut.empty() ? ' ' : laidOut[0];
  std::string_view text = laidOut.empty() ? laidOut : laidOut.substr(1);
  if (text.size() > static_cast<std::size_t>(kMaxRecordLength))
    text = text.substr(0, kMaxRecordLength);
  if (newlineAtOnce_) {
    if (control == '0') Emit("\n");
    if (control == '1') Emit("\f");
    Emit(text);
    Emit("\n");
    Flush();
    return;
  }
  if (lineOpen_) Emit(control == '+' ? "\r" : "\n");
  if (control == '0') Emit("\n");
  if (control == '1') Emit("\f");
  Emit(text);
  lineOpen_ = true;
}

void Sink::Write(const Rec& rec) {
  for (const std::string& line : rec.Lines()) WriteLine(line);
}

void Sink::Finish() {
  if (lineOpen_) Emit("\n");
  lineOpen_ = false;
  Flush();
}

FileSink::~FileSink() { Close(); }

bool FileSink::Open(const std::string& path) {
  Close();
  file_ = std::fopen(path.c_str(), "w");
  return file_ != nullptr;
}

void FileSink::Close() {
  if (file_ == nullptr) return;
  Finish();
  std::fclose(file_);
  file_ = nullptr;
}

void FileSink::Emit(std::string_view text) {
  if (file_ != nullptr) std::fwrite(text.data(), 1, text.size(), file_);
}

void FileSink::Flush() {
  if (file_ != nullptr) std::fflush(file_);
}

void ScreenSink::Emit(std::string_view text) { std::fwrite(text.data(), 1, text.size(), stdout); }

void ScreenSink::Flush() { std::fflush(stdout); }

void NoKeyboard::Stop() { std::exit(0); }

void Destinations::PollForInterrupt() {
  std::int16_t key = console.PollKey();
  char low = static_cast<char>(key & 0xff);
  if (low == 'I' || low == 'i') console.Stop();
}

}  // namespace dolva
