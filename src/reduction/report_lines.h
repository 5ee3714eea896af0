// Lines shared by the reduced-cell and the conventional-cell reports.
#pragma once

#include "input/job_state.h"
#include "report/destinations.h"

namespace dolva {

// A line of the cell reduction goes to the condensed output file first and
// then, identical, to the long output file.
inline void WriteBoth(Sink& condensed, Sink& longOut, const Rec& rec) {
  condensed.Write(rec);
  longOut.Write(rec);
}

// The six values of a reduced or conventional cell.
inline Rec CellLines(Real a, Real b, Real c, Real alpha, Real beta, Real gamma) {
  // 5X, " A=", F9.5, " B=", F9.5, " C=", F9.5, /,
  // 5X, " ALFA=", F8.4, " BETA=", F8.4, " GAMMA=", F8.4, /
  Rec r;
  r.X(5).T(" A=").F(a, 9, 5).T(" B=").F(b, 9, 5).T(" C=").F(c, 9, 5).Slash();
  r.X(5).T(" ALFA=").F(alpha, 8, 4).T(" BETA=").F(beta, 8, 4).T(" GAMMA=").F(gamma, 8, 4);
  r.Slash();
  return r;
}

}  // namespace dolva
