#include "input/base_line_checks.h"

#include <algorithm>
#include <cmath>

namespace dolva {
namespace {

constexpr int kBaseLineWindow = 7;

// The tolerance belongs to the predicted position of the higher order.
Real Tolerance(Real predicted, const ControlParameters& par) {
  return predicted < par.SSQTL ? par.D1 : par.D2;
}

bool Matches(Real observed, Real predicted, Real tolerance) {
  return std::fabs(static_cast<double>(observed) - static_cast<double>(predicted)) <=
         static_cast<double>(tolerance);
}

void ReportRemoval(Destinations& out, std::int32_t removed, std::int32_t order,
                   std::int32_t baseLine) {
  // " Line number=", I3, " should not be included in the DOLVA", /,
  // " base line sets. Sine square theta for this line =", I3, /,
  // " times sine square theta for line number =", I3, /,
  // " Line number=", I3, " will be skipped in the trial phase."
  const Rec rec = Rec()
                      .T(" Line number=")
                      .I(removed, 3)
                      .T(" should not be included in the DOLVA")
                      .Slash()
                      .T(" base line sets. Sine square theta for this line =")
                      .I(order, 3)
                      .Slash()
                      .T(" times sine square theta for line number =")
                      .I(baseLine, 3)
                      .Slash()
                      .T(" Line number=")
                      .I(removed, 3)
                      .T(" will be skipped in the trial phase.");
  out.screen.Write(rec);
  out.longOut.Write(rec);
  out.condensed.Write(rec);
}

// One sweep of the removal test; true when a line was removed.
bool RemoveOneHigherOrder(Destinations& out, ObservedPattern& obs, const ControlParameters& par,
                          int window) {
  for (int m = 2; m <= 4; ++m) {
    const int f = m * m;
    for (int i = 1; i <= window; ++i) {
      const Real x = static_cast<Real>(f) * obs.sin2Theta[i];
      const Real tolerance = Tolerance(x, par);
      for (int j = i + 1; j <= window; ++j) {
        if (!Matches(obs.sin2Theta[j], x, tolerance)) continue;
        ReportRemoval(out, obs.deletedLineCount + j, f, i);
        ++obs.deletedLineCount;
        for (int p = j; p <= obs.lineCount - 1; ++p) {
          obs.sin2Theta[p] = obs.sin2Theta[p + 1];
          obs.intensity[p] = obs.intensity[p + 1];
        }
        --obs.lineCount;
        return true;
      }
    }
  }
  return false;
}

}  // namespace

void CheckBaseLines(Destinations& out, ObservedPattern& obs, const ControlParameters& par,
                    std::int32_t& use, std::int32_t& iq) {
  obs.deletedLineCount = 0;
  const int window = std::min(obs.lineCount, kBaseLineWindow);

  // A base line whose higher order is observed anywhere in the list takes
  // the more precise value of that order divided by m^2.
  if (par.IDIV != 0) {
    for (int m = 2; m <= 4; ++m) {
      const int f = m * m;
      for (int i = 1; i <= window; ++i) {
        const Real x = static_cast<Real>(f) * obs.sin2Theta[i];
        const Real tolerance = Tolerance(x, par);
        for (int j = i + 1; j <= obs.lineCount; ++j) {
          if (Matches(obs.sin2Theta[j], x, tolerance)) {
            obs.sin2Theta[i] = obs.sin2Theta[j] / static_cast<Real>(f);
            break;
          }
        }
      }
    }
  }

  // The full list, kept for the final refinement.
  obs.savedLineCount = obs.lineCount;
  for (int k = 1; k <= obs.lineCount; ++k) {
    obs.savedIntensity[k] = obs.intensity[k];
    obs.savedSin2Theta[k] = obs.sin2Theta[k];
  }

  // Higher orders within the window leave the working list; after each
  // removal the search starts again from the first base line.
  while (RemoveOneHigherOrder(out, obs, par, window)) {
    use = obs.lineCount >= 19 ? 19 : obs.lineCount;
    iq = use - 3;
    if (obs.lineCount < window) return;
  }
}

}  // namespace dolva
