// Fortran-style edit descriptors and the record builder that every report
// line of the program goes through.
//
// A record is laid out as a sequence of items: literals, Iw, Fw.d, A/Aw, nX
// and "/" line breaks.  Each resulting line keeps its first character, the
// line-control character (blank, "0", "1" or "+"); the sinks interpret and
// drop it when the line is written.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace dolva {

// Iw: the integer right-aligned in w columns; asterisks when it does not fit.
std::string FormatI(std::int64_t value, int width);

// Fw.d: fixed point, d decimals, right-aligned in w columns, rounded to
// nearest; the optional leading zero of a fraction is dropped only when the
// field has no room for it; asterisks when the number does not fit.
// A NaN or an infinity fills the field with asterisks as well.
std::string FormatF(double value, int width, int decimals);

// Aw: text right-aligned in w columns when shorter, its first w characters
// when longer.
std::string FormatA(std::string_view text, int width);

// The lines of one formatted write.  Example, for the layout
//   " Max cell edge=", F5.1, " Max cell volume=", F10.1
//   Rec().T(" Max cell edge=").F(cem, 5, 1).T(" Max cell volume=").F(vol, 10, 1)
class Rec {
 public:
  Rec() : lines_(1) {}

  Rec& T(std::string_view literal);                  // quoted literal
  Rec& I(std::int64_t value, int width);             // Iw
  Rec& F(double value, int width, int decimals);     // Fw.d
  Rec& A(std::string_view text);                     // A
  Rec& A(std::string_view text, int width);          // Aw
  Rec& X(int count);                                 // nX
  Rec& Slash();                                      // "/"

  // Free-form (list-directed) items: a blank, then the value.
  Rec& FreeI(std::int64_t value);
  Rec& FreeF(double value);

  const std::vector<std::string>& Lines() const { return lines_; }

 private:
  std::vector<std::string> lines_;
};

// A free-form line: a blank (the line-control character) followed by the text.
Rec Free(std::string_view text);

}  // namespace dolva
