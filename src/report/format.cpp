#include "report/format.h"

#include <charconv>
#include <cmath>
#include <cstdio>

namespace dolva {

std::string FormatI(std::int64_t value, int width) {
  char buf[32];
  auto res = std::to_chars(buf, buf + sizeof buf, value);
  std::string digits(buf, res.ptr);
  if (static_cast<int>(digits.size()) > width) return std::string(width, '*');
  return std::string(width - digits.size(), ' ') + digits;
}

std::string FormatF(double value, int width, int decimals) {
  if (!std::isfinite(value)) return std::string(width, '*');
  char buf[400];
  auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, decimals);
  if (res.ec != std::errc()) return std::string(width, '*');
  std::string s(buf, res.ptr);
  bool negative = !s.empty() && s[0] == '-';
  std::string body = negative ? s.substr(1) : s;
  // As gfortran does, a negative value that rounds to zero keeps its sign.
  if (decimals == 0) body += '.';
  std::string full = (negative ? "-" : "") + body;
  if (static_cast<int>(full.size()) > width && body.size() >= 2 && body[0] == '0' &&
      body[1] == '.') {
    body.erase(0, 1);  // drop the optional leading zero of a fraction
    full = (negative ? "-" : "") + body;
  }
  if (static_cast<int>(full.size()) > width) return std::string(width, '*');
  return std::string(width - full.size(), ' ') + full;
}

std::string FormatA(std::string_view text, int width) {
  if (static_cast<int>(text.size()) >= width) return std::string(text.substr(0, width));
  return std::string(width - text.size(), ' ') + std::string(text);
}

Rec& Rec::T(std::string_view literal) {
  lines_.back().append(literal);
  return *this;
}
Rec& Rec::I(std::int64_t value, int width) {
  lines_.back() += FormatI(value, width);
  return *this;
}
Rec& Rec::F(double value, int width, int decimals) {
  lines_.back() += FormatF(value, width, decimals);
  return *this;
}
Rec& Rec::A(std::string_view text) {
  lines_.back().append(text);
  return *this;
}
Rec& Rec::A(std::string_view text, int width) {
  lines_.back() += FormatA(text, width);
  return *this;
}
Rec& Rec::X(int count) {
  lines_.back().append(static_cast<std::size_t>(count > 0 ? count : 0), ' ');
  return *this;
}
Rec& Rec::Slash() {
  lines_.emplace_back();
  return *this;
}
Rec& Rec::FreeI(std::int64_t value) {
  char buf[32];
  auto res = std::to_chars(buf, buf + sizeof buf, value);
  lines_.back() += ' ';
  lines_.back().append(buf, res.ptr);
  return *this;
}
Rec& Rec::FreeF(double value) {
  lines_.back() += ' ';
  if (!std::isfinite(value)) {
    lines_.back() += "*********";
    return *this;
  }
  char buf[64];
  // Seven significant digits, as a 32-bit real holds.
  auto res = std::to_chars(buf, buf + sizeof buf, static_cast<float>(value),
                           std::chars_format::general, 7);
  lines_.back().append(buf, res.ptr);
  return *this;
}

Rec Free(std::string_view text) {
  Rec r;
  r.T(" ").T(text);
  return r;
}

}  // namespace dolva
