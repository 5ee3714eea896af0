#include "app/keyboard_poll.h"

#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>

namespace dolva {

std::int16_t KeyboardPoll::PollKeyboard() {
  if (exhausted_ || fd_ < 0) return 0;
  pollfd p{};
  p.fd = fd_;
  p.events = POLLIN;
  if (::poll(&p, 1, 0) <= 0) return 0;  // nothing waiting (or interrupted)
  if ((p.revents & POLLNVAL) != 0) {
    exhausted_ = true;
    return 0;
  }
  if ((p.revents & (POLLIN | POLLHUP | POLLERR)) == 0) return 0;
  unsigned char c = 0;
  const ssize_t n = ::read(fd_, &c, 1);
  if (n == 1) return static_cast<std::int16_t>(static_cast<signed char>(c));
  if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) exhausted_ = true;
  return 0;
}

bool ReadTypedLine(int fd, std::string& line) {
  line.clear();
  bool any = false;
  for (;;) {
    char c = 0;
    const ssize_t n = ::read(fd, &c, 1);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return any;
    any = true;
    if (c == '\n') return true;
    line += c;
  }
}

namespace {

// The terminal settings to put back, reachable from the signal handlers.
// One console owns key mode at a time.
struct SavedTerminal {
  int fd = -1;
  termios settings{};
  volatile std::sig_atomic_t active = 0;
};
SavedTerminal gSaved;

constexpr int kRestoringSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
struct sigaction gOldActions[sizeof kRestoringSignals / sizeof kRestoringSignals[0]];

extern "C" void RestoreAndReraise(int sig) {
  if (gSaved.active != 0) {
    ::tcsetattr(gSaved.fd, TCSANOW, &gSaved.settings);
    gSaved.active = 0;
  }
  std::signal(sig, SIG_DFL);
  std::raise(sig);
}

}  // namespace

KeyboardConsole::~KeyboardConsole() { RestoreTerminal(); }

bool KeyboardConsole::InKeyMode() const { return gSaved.active != 0 && gSaved.fd == fd_; }

void KeyboardConsole::StartKeyMode() {
  if (gSaved.active != 0 || ::isatty(fd_) == 0) return;
  termios current{};
  if (::tcgetattr(fd_, &current) != 0) return;
  gSaved.fd = fd_;
  gSaved.settings = current;

  struct sigaction action {};
  action.sa_handler = RestoreAndReraise;
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0;
  int i = 0;
  for (int sig : kRestoringSignals) ::sigaction(sig, &action, &gOldActions[i++]);

  termios keys = current;
  keys.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
  keys.c_cc[VMIN] = 0;
  keys.c_cc[VTIME] = 0;
  gSaved.active = 1;
  if (::tcsetattr(fd_, TCSANOW, &keys) != 0) RestoreTerminal();
}

void KeyboardConsole::RestoreTerminal() {
  if (gSaved.active == 0 || gSaved.fd != fd_) return;
  ::tcsetattr(fd_, TCSANOW, &gSaved.settings);
  gSaved.active = 0;
  int i = 0;
  for (int sig : kRestoringSignals) ::sigaction(sig, &gOldActions[i++], nullptr);
}

void KeyboardConsole::Stop() {
  RestoreTerminal();
  if (stopAction_) stopAction_();
  std::exit(0);
}

}  // namespace dolva
