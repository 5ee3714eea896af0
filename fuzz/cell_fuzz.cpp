// libFuzzer target: arbitrary quadratic forms and cells, the bytes read as
// 32-bit floats (NaN, infinities, negatives and zeros included).  They go
// through the form-to-cell conversion of every crystal system, the
// completion of the cell, a least-squares fit with its standard deviations
// over lines calculated from the form, and the cell reduction, as the
// evaluation of a solution does.  Every report line is laid out as the
// evaluation lays it out; a line holding "nan" or "inf", or a NaN that would
// reach a report line of a job the input phase accepts, aborts.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "evaluation/calculated_lines.h"
#include "evaluation/form_and_cell.h"
#include "evaluation/least_squares.h"
#include "evaluation/line_table.h"
#include "evaluation/standard_deviations.h"
#include "input/job_state.h"
#include "reduction/reduced_cell.h"
#include "report/destinations.h"
#include "report/format.h"

namespace {

using dolva::Real;

// The bytes, consumed from the front; zeros once they run out.
class Bytes {
 public:
  Bytes(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  std::uint8_t Byte() { return pos_ < size_ ? data_[pos_++] : 0; }
  Real Float() {
    std::uint8_t raw[4] = {Byte(), Byte(), Byte(), Byte()};
    Real v;
    std::memcpy(&v, raw, sizeof v);
    return v;
  }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t pos_ = 0;
};

bool HasNanOrInf(const std::string& text) {
  std::string lower(text);
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return lower.find("nan") != std::string::npos || lower.find("inf") != std::string::npos;
}

void CheckText(const dolva::StringSink& sink) {
  if (HasNanOrInf(sink.Text())) std::abort();
}

void CheckNotNan(Real v) {
  if (std::isnan(v)) std::abort();
}

void CheckCell(const dolva::CellParameters& c) {
  for (Real v : {c.a, c.b, c.c, c.alpha, c.beta, c.gamma, c.volume}) CheckNotNan(v);
}

double D(Real v) { return static_cast<double>(v); }

bool Within(Real v, Real low, Real high) { return v >= low && v <= high; }

// A value folded into [low, high]; NaN and infinities give low.
Real Fold(Real v, Real low, Real high) {
  if (!std::isfinite(v)) return low;
  const double span = static_cast<double>(high - low);
  return static_cast<Real>(static_cast<double>(low) +
                           std::fmod(std::fabs(static_cast<double>(v)), span));
}

// Wavelength, largest edge and largest volume as a job uses them (the
// wavelength from 0.01 A, the shortest of electron diffraction).
bool SaneLimits(Real wavelength, Real maxEdge, Real maxVolume) {
  return wavelength >= 0.01f && wavelength <= 100.0f && maxEdge > 0.0f && maxEdge <= 1000.0f &&
         maxVolume > 0.0f && maxVolume <= 10000000.0f;
}

bool AllFinite(const dolva::Array1<Real, 6>& p) {
  for (int j = 1; j <= 6; ++j)
    if (!std::isfinite(p[j])) return false;
  return true;
}

// " Not refined unit cell " /
// "  A=", F7.3, "  B=", F7.3, "  C=", F7.3, /,
// " AL=", F7.3, " BE=", F7.3, " GA=", F7.3, "  Cell volume=", F7.2, " A**3"
void WriteCell(dolva::Sink& sink, const dolva::CellParameters& c) {
  sink.Write(dolva::Rec().T(" Not refined unit cell "));
  sink.Write(dolva::Rec()
                 .T("  A=")
                 .F(D(c.a), 7, 3)
                 .T("  B=")
                 .F(D(c.b), 7, 3)
                 .T("  C=")
                 .F(D(c.c), 7, 3)
                 .Slash()
                 .T(" AL=")
                 .F(D(c.alpha), 7, 3)
                 .T(" BE=")
                 .F(D(c.beta), 7, 3)
                 .T(" GA=")
                 .F(D(c.gamma), 7, 3)
                 .T("  Cell volume=")
                 .F(D(c.volume), 7, 2)
                 .T(" A**3"));
}

// 1X, "  A =", 2F10.6, " A  alpha =", 2F10.6, " deg", / ... /
// 1X, "  Unit cell volume =", F10.2, " A**3"
void WriteRefinedCell(dolva::Sink& sink, const dolva::CellParameters& c,
                      const dolva::CellSigmas& s) {
  sink.Write(dolva::Rec()
                 .X(1)
                 .T("  A =")
                 .F(D(c.a), 10, 6)
                 .F(D(s.a), 10, 6)
                 .T(" A  alpha =")
                 .F(D(c.alpha), 10, 6)
                 .F(D(s.alpha), 10, 6)
                 .T(" deg")
                 .Slash()
                 .X(1)
                 .T("  B =")
                 .F(D(c.b), 10, 6)
                 .F(D(s.b), 10, 6)
                 .T(" A   beta =")
                 .F(D(c.beta), 10, 6)
                 .F(D(s.beta), 10, 6)
                 .T(" deg")
                 .Slash()
                 .X(1)
                 .T("  C =")
                 .F(D(c.c), 10, 6)
                 .F(D(s.c), 10, 6)
                 .T(" A  gamma =")
                 .F(D(c.gamma), 10, 6)
                 .F(D(s.gamma), 10, 6)
                 .T(" deg")
                 .Slash()
                 .X(1)
                 .T("  Unit cell volume =")
                 .F(D(c.volume), 10, 2)
                 .T(" A**3"));
}

// Edges of 1 to 100 A and angles of 20 to 160 degrees, of a real cell that
// is neither needle-like, nearly flat nor strongly sheared: the search for a
// reduced cell then ends within its first sweeps, where a search that gives
// up (an impossible or very oblique cell) runs all of them, seconds under
// the sanitizers.
bool ReducibleCell(const dolva::CellParameters& c) {
  if (!(Within(c.a, 1.0f, 100.0f) && Within(c.b, 1.0f, 100.0f) && Within(c.c, 1.0f, 100.0f) &&
        Within(c.alpha, 20.0f, 160.0f) && Within(c.beta, 20.0f, 160.0f) &&
        Within(c.gamma, 20.0f, 160.0f))) {
    return false;
  }
  const double longest = std::max({D(c.a), D(c.b), D(c.c)});
  const double shortest = std::min({D(c.a), D(c.b), D(c.c)});
  if (longest > 10.0 * shortest) return false;
  const double toRadians = 3.14159265358979 / 180.0;
  const double ca = std::cos(D(c.alpha) * toRadians);
  const double cb = std::cos(D(c.beta) * toRadians);
  const double cg = std::cos(D(c.gamma) * toRadians);
  if (1.0 - ca * ca - cb * cb - cg * cg + 2.0 * ca * cb * cg < 0.1) return false;
  // A scalar product of more than three times the shorter edge squared needs
  // transformations beyond the search's coefficients of up to 3.
  const auto sheared = [](double x, double y, double cosine) {
    return std::fabs(x * y * cosine) > 3.0 * std::min(x * x, y * y);
  };
  return !sheared(D(c.b), D(c.c), ca) && !sheared(D(c.a), D(c.c), cb) &&
         !sheared(D(c.a), D(c.b), cg);
}

void Reduce(dolva::CellParameters c) {
  dolva::StringSink longOut;
  dolva::StringSink condensed;
  dolva::ReduceCell(longOut, condensed, c.a, c.b, c.c, c.alpha, c.beta, c.gamma);
  CheckText(longOut);
  CheckText(condensed);
  for (Real v : {c.a, c.b, c.c, c.alpha, c.beta, c.gamma}) CheckNotNan(v);
}

// Least squares over lines calculated from the form (with the fuzzed
// errors), then the standard deviations of the refined cell.
void FitAndSigmas(Bytes& in, const dolva::Array1<Real, 6>& p, std::int32_t system, Real wavelength,
                  Real maxEdge, Real maxVolume, bool sane) {
  dolva::LineTable table;
  const int lines = in.Byte() % 32;
  for (int i = 1; i <= lines; ++i) {
    dolva::LineEntry& e = table.entry[i];
    e.h = static_cast<std::int32_t>(in.Byte() % 9) - 4;
    e.k = static_cast<std::int32_t>(in.Byte() % 9) - 4;
    e.l = static_cast<std::int32_t>(in.Byte() % 9) - 4;
    const std::uint8_t kind = in.Byte();
    e.useFlag = kind & 1;
    Real q = dolva::CalculatedQ(p, system, e.h, e.k, e.l);
    // Bit 1: a raw error; otherwise a small one of up to 0.0004.
    if ((kind & 2) != 0) {
      q += in.Float();
    } else {
      q += static_cast<Real>(static_cast<int>(in.Byte()) - 128) * 0.000003f;
    }
    e.q = q;
  }
  table.count = lines;

  dolva::NormalMatrix m;
  dolva::NormalVector x;
  if (dolva::BuildNormalEquations(table, system, m, x) == 0) return;
  const std::int32_t n = dolva::ParameterCount(system);
  if (dolva::GaussJordanSolve(m, n, x) == 0) return;
  dolva::Array1<Real, 6> refined;
  for (int j = 1; j <= 6; ++j) refined[j] = j <= n ? x[j] : 0.0f;
  if (system == dolva::kMonoclinic && refined[4] < 0.0f) refined[4] = -refined[4];

  Real s = 0.0f;
  std::int32_t single = 0;
  dolva::SumOfSquares(table, refined, system, s, single);
  dolva::CellParameters radians;
  if (dolva::FormToCell(refined, wavelength, system, maxEdge, maxVolume, radians) == 0) return;
  dolva::Jacobian jac;
  dolva::CellJacobian(system, radians, jac);
  dolva::CellSigmas sigma;
  dolva::CellParameters completed;
  dolva::CellStandardDeviations(n, single, s, wavelength, m, jac, system, radians, sigma,
                                completed);
  dolva::StringSink sink;
  WriteRefinedCell(sink, completed, sigma);
  CheckText(sink);
  // The evaluation takes a refined step only when P1 and P2 change by at
  // most 0.001; such a fit of finite lines to a cell whose edges the listing
  // can print must give deviations that are numbers.
  const bool smallStep = std::fabs(refined[1] - p[1]) <= 0.001f &&
                         std::fabs(refined[2] - p[2]) <= 0.001f && AllFinite(refined);
  const bool printable = completed.a <= maxEdge && completed.b <= maxEdge && completed.c <= maxEdge;
  if (sane && smallStep && printable && std::isfinite(s)) {
    CheckCell(completed);
    for (Real v : {sigma.a, sigma.b, sigma.c, sigma.alpha, sigma.beta, sigma.gamma}) CheckNotNan(v);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Bytes in(data, size);
  const std::uint8_t flags = in.Byte();
  dolva::Array1<Real, 6> p;
  for (int j = 1; j <= 6; ++j) p[j] = in.Float();
  const Real wavelength = in.Float();
  const Real maxEdge = in.Float();
  const Real maxVolume = in.Float();
  const bool sane = SaneLimits(wavelength, maxEdge, maxVolume) && AllFinite(p);

  // Every system on the raw form.
  for (std::int32_t system = 1; system <= 6; ++system) {
    dolva::CellParameters radians;
    if (dolva::FormToCell(p, wavelength, system, maxEdge, maxVolume, radians) == 0) continue;
    const dolva::CellParameters cell = dolva::CompleteCell(system, radians);
    dolva::StringSink sink;
    WriteCell(sink, cell);
    CheckText(sink);
    if (sane) CheckCell(cell);
    // A reported monoclinic or triclinic cell is reduced.
    if ((flags & 1) != 0 && sane && (system == dolva::kMonoclinic || system == dolva::kTriclinic) &&
        ReducibleCell(cell)) {
      Reduce(cell);
    }
  }

  // The refinement of one system's form.
  const std::int32_t fitSystem = 1 + ((flags >> 1) & 7) % 6;
  FitAndSigmas(in, p, fitSystem, wavelength, maxEdge, maxVolume, sane);

  // A cell of its own, taken as given when it lies in the range of the
  // reduction, else folded into that range.
  if ((flags & 0x10) != 0) {
    dolva::CellParameters c;
    Real* edges[3] = {&c.a, &c.b, &c.c};
    Real* angles[3] = {&c.alpha, &c.beta, &c.gamma};
    for (Real* e : edges) {
      const Real v = in.Float();
      *e = Within(v, 1.0f, 100.0f) ? v : Fold(v, 1.0f, 100.0f);
    }
    for (Real* a : angles) {
      const Real v = in.Float();
      *a = Within(v, 20.0f, 160.0f) ? v : Fold(v, 20.0f, 160.0f);
    }
    if (ReducibleCell(c)) Reduce(c);
  }
  return 0;
}
