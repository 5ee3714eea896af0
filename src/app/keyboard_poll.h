// The keyboard as the trials see it: a poll that never waits, and the
// ordinary stop of the program when the user presses "i".
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "report/destinations.h"

namespace dolva {

// Takes a waiting character from a file descriptor without ever waiting.
// On a terminal in key mode every key is there at once; from a pipe or a
// file the next byte is taken the same way.  Closed or exhausted input means
// no key, for good.
class KeyboardPoll {
 public:
  explicit KeyboardPoll(int fd) : fd_(fd) {}
  // 0 when no character is waiting, else its code sign-extended from 8 bits.
  std::int16_t PollKeyboard();
  bool Exhausted() const { return exhausted_; }

 private:
  int fd_;
  bool exhausted_ = false;
};

// Reads one line (without its line end) from a file descriptor, a byte at
// a time so that nothing beyond the line is taken; false at end of input
// before any character.
bool ReadTypedLine(int fd, std::string& line);

// The console of a run: polls the keyboard on standard input and, on a
// terminal, reads keys without echo and without line buffering while the
// job runs.  The terminal settings are put back on every way out: the end
// of the job, the user's stop, and SIGINT, SIGTERM, SIGHUP or SIGQUIT.
class KeyboardConsole : public Console {
 public:
  explicit KeyboardConsole(int fd = 0) : fd_(fd), poll_(fd) {}
  ~KeyboardConsole() override;
  KeyboardConsole(const KeyboardConsole&) = delete;
  KeyboardConsole& operator=(const KeyboardConsole&) = delete;

  // No echo, no line buffering (only when fd is a terminal).
  void StartKeyMode();
  // Puts the terminal settings back; harmless when key mode is off.
  void RestoreTerminal();
  bool InKeyMode() const;

  // What the stop does before the program exits: close the output files
  // and write the closing line.
  void SetStopAction(std::function<void()> action) { stopAction_ = std::move(action); }

  std::int16_t PollKey() override { return poll_.PollKeyboard(); }
  // Restores the terminal, runs the stop action and exits with status 0.
  [[noreturn]] void Stop() override;

 private:
  int fd_;
  KeyboardPoll poll_;
  std::function<void()> stopAction_;
};

}  // namespace dolva
