// The three destinations of the program's lines (long output file,
// condensed output file, screen) and the line-control rules applied when a
// line is written.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "report/format.h"

namespace dolva {

inline constexpr int kMaxRecordLength = 130;

// A destination.  WriteLine takes one laid-out line whose first character
// is the line-control character:
//   ' ' a new plain line, '0' one empty line before it, '1' a new page
//   (form feed) before it, '+' overprint (return to the start of the
//   previous line without a line feed).
// The control character itself is never written.
class Sink {
 public:
  // newlineAtOnce: end each line at once (the screen) instead of holding the
  // line end back until the next line's control character is known.
  explicit Sink(bool newlineAtOnce = false) : newlineAtOnce_(newlineAtOnce) {}
  virtual ~Sink() = default;
  Sink(const Sink&) = delete;
  Sink& operator=(const Sink&) = delete;

  void WriteLine(std::string_view laidOut);
  void Write(const Rec& rec);
  // Ends the last line; called once before the destination is closed.
  void Finish();

 protected:
  virtual void Emit(std::string_view text) = 0;
  virtual void Flush() {}

 private:
  bool newlineAtOnce_;
  bool lineOpen_ = false;
};

// A text file, created or replaced.
class FileSink : public Sink {
 public:
  FileSink() = default;
  ~FileSink() override;
  bool Open(const std::string& path);
  bool IsOpen() const { return file_ != nullptr; }
  void Close();

 protected:
  void Emit(std::string_view text) override;
  void Flush() override;

 private:
  std::FILE* file_ = nullptr;
};

// Standard output, each line ended at once.
class ScreenSink : public Sink {
 public:
  ScreenSink() : Sink(true) {}

 protected:
  void Emit(std::string_view text) override;
  void Flush() override;
};

// Collects the text in memory, exactly as a file would hold it (for tests).
class StringSink : public Sink {
 public:
  explicit StringSink(bool newlineAtOnce = false) : Sink(newlineAtOnce) {}
  const std::string& Text() const { return text_; }
  void Clear() { text_.clear(); }

 protected:
  void Emit(std::string_view text) override { text_.append(text); }

 private:
  std::string text_;
};

// The keyboard as the trials see it: a poll that never waits, and the
// ordinary stop of the program when the user asked for it.
class Console {
 public:
  virtual ~Console() = default;
  // 0 when no key is waiting, else the key's code sign-extended from 8 bits.
  virtual std::int16_t PollKey() = 0;
  // Ends the program through its ordinary stop (closing line on the screen).
  [[noreturn]] virtual void Stop() = 0;
};

// A console with no keyboard: never a key (for tests and batch use).
class NoKeyboard : public Console {
 public:
  std::int16_t PollKey() override { return 0; }
  [[noreturn]] void Stop() override;
};

// Everything a phase writes to, by reference.
struct Destinations {
  Sink& longOut;
  Sink& condensed;
  Sink& screen;
  Console& console;

  // Polls the keyboard; "I" or "i" stops the program at once.
  void PollForInterrupt();
};

}  // namespace dolva
