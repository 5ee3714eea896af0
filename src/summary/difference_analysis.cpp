// Difference analysis of the observed sin^2(theta) values.  When no cell
// has been accepted, the differences between the first lines are searched
// for a common spacing: lines of one zone, or the orders of one reflection,
// are whole multiples of such a difference (de Wolff 1957).  The values
// with the most multiples are printed first, shifted along the line by their
// size; the table is a hint for the user, nothing is concluded from it.
#include <cstdint>

#include "summary/trial_summary.h"

namespace dolva {
namespace {

constexpr int kMaxDiffLines = 20;
constexpr int kMaxDifferences = kMaxDiffLines + kMaxDiffLines * (kMaxDiffLines - 1) / 2;  // 210

// True when y lies within delta of a whole multiple (at least the first) of x.
bool IsMultiple(std::int32_t y, std::int32_t x, std::int32_t delta) {
  const std::int32_t q = y / x;
  if (q < 1) return false;
  std::int64_t p = static_cast<std::int64_t>(q) * x;
  while (p + delta < y) p += x;
  return p - delta <= y;
}

}  // namespace

void RunDifferenceAnalysis(const JobState& job, Destinations& out) {
  const std::int32_t use = job.par.USE;
  const int m = use < kMaxDiffLines ? (use > 0 ? use : 0) : kMaxDiffLines;
  const Real d2 = job.par.D2;

  // " PROGRAM FOR DIFFERENCE ANALYSIS"
  out.longOut.Write(Rec().T(" PROGRAM FOR DIFFERENCE ANALYSIS"));
  out.longOut.Write(Rec().T(
      " (common differences of sin**2(theta); cf. P.M. de Wolff, Acta Cryst. 10 (1957) 590)"));
  // " Number of sine square(Theta) used=", I5, /,
  // "  Delta=X/16 if this is less than", F10.5, " otherwise Delta=", F10.5
  out.longOut.Write(Rec()
                        .T(" Number of sine square(Theta) used=")
                        .I(m, 5)
                        .Slash()
                        .T("  Delta=X/16 if this is less than")
                        .F(d2, 10, 5)
                        .T(" otherwise Delta=")
                        .F(d2, 10, 5));

  Array1<std::int32_t, kMaxDifferences> diff;
  Array1<std::int32_t, kMaxDifferences> count;
  diff.fill(0);
  count.fill(0);

  // Each line's own value, then its differences to all lower-numbered lines,
  // from the last test line down; the first line's value closes the list.
  const auto& s = job.obs.scaledSin2Theta;
  int t = 0;
  for (int i = m; i >= 2; --i) {
    diff[++t] = s[i];
    for (int j = i - 1; j >= 1; --j) diff[++t] = s[i] - s[j];
  }
  if (m >= 1) diff[++t] = s[1];

  // Multiples of each value among all the others, within delta = X/16 but at
  // most D2.  A difference that is not positive (equal lines, or lines out
  // of order) cannot serve as a spacing and counts no multiples.
  for (int k = 1; k <= t; ++k) {
    const std::int32_t x = diff[k];
    if (x <= 0) continue;
    std::int32_t delta = x / 16;
    if (delta > job.lim.scaledD2) delta = job.lim.scaledD2;
    std::int32_t n = 0;
    for (int other = 1; other <= t; ++other) {
      if (other != k && IsMultiple(diff[other], x, delta)) ++n;
    }
    count[k] = n;
  }

  // "   Nr mult. Diff.Table"
  out.longOut.Write(Rec().T("   Nr mult. Diff.Table"));
  out.condensed.Write(Free(" No solution accepted.....THINK! "));

  // Rows, most multiples first (the earlier entry on ties); the larger the
  // value, the further right it stands: 9 columns per power of 2/3 below
  // the last test line's value.
  const int rows = t < kMaxDiffLines ? t : kMaxDiffLines;
  for (int r = 1; r <= rows; ++r) {
    int best = 1;
    for (int k = 2; k <= t; ++k) {
      if (count[k] > count[best]) best = k;
    }
    const std::int32_t d = diff[best];
    const std::int32_t cnt = count[best];
    count[best] = -1;
    const Real x = static_cast<Real>(static_cast<double>(d) / 100000.0);
    int shift = 10;
    double power = 1.0;
    for (int k = 1; k <= 9; ++k) {
      power *= static_cast<double>(0.66667f);
      const Real bound = static_cast<Real>(power * static_cast<double>(s[m]));
      if (bound <= static_cast<Real>(d)) {
        shift = k;
        break;
      }
    }
    const int blanks = shift == 10 ? 0 : 90 - 9 * shift;
    // 2I5, nX, F9.6
    out.longOut.Write(Rec().I(r, 5).I(cnt, 5).X(blanks).F(x, 9, 6));
  }

  out.longOut.Write(Free(" No solution accepted.....THINK! "));
  // " Test finished"
  out.longOut.Write(Rec().T(" Test finished"));
}

}  // namespace dolva
