// Monoclinic trials (b unique): the (020)-search and the general four-line
// test.  Q = A h^2 + B k^2 + C l^2 + D hl with D >= 0 (negative h carries
// the other sign of the hl term); g = D^2/(A C) = 4 cos^2(beta),
// s = 1 - g/4 = sin^2(beta), P = A B C s = lambda^6 / (64 V^2).
#pragma once

#include <array>
#include <cstdint>

#include "input/job_state.h"
#include "report/destinations.h"
#include "trials/index_generators.h"

namespace dolva {

// ---- Base-line sets of the general test ------------------------------------

struct MonoclinicBaseSet {
  std::array<std::int32_t, 4> line{};
};

inline constexpr std::int32_t kMonoclinicSetCount = 7;

// The set for `counter` (1..7); the counter is raised after each set.
//   1 (1,2,3,4)  2 (1,2,3,5)  3 (1,2,4,5)   with select > 5: (S,1,2,3)
//   (S,1,2,4) (S,1,3,4);  4 (1,3,4,5)  5 (1,2,3,6)  6 (2,3,4,5)  7 (1,2,3,7).
// A counter of 4 or more above `monoset` ends the sets as well.  false
// (counter 0) at the end.
bool NextMonoclinicSet(std::int32_t& counter, std::int32_t select, std::int32_t monoset,
                       MonoclinicBaseSet& set);

// ---- Four-line solve ---------------------------------------------------------

// A monoclinic trial form and its size measure P.
struct MonoclinicTrialForm {
  Real a = 0, b = 0, c = 0, d = 0, p = 0;
};

// Cramer's rule for the rows (h^2, k^2, l^2, hl | Q) of four base lines.
// The minors of the first one, two and three rows are kept between calls;
// the caller raises refresh[0], refresh[1], refresh[2] when the triple of
// line 1, 2, 3 changed, and the solver clears them after use (a raised flag
// also renews the minors of the later rows, which depend on it).
struct FourLineSolver {
  std::array<bool, 3> refresh{true, true, true};
  // Row 1 (integer index part and right side).
  std::array<std::int64_t, 4> row1{};
  double q1 = 0;
  // Minors of rows 1-2 over the index columns (pairs (i,j), i < j) and of
  // each index column against the right side.
  std::array<std::array<std::int64_t, 4>, 4> m2{};
  std::array<double, 4> m2q{};
  // Minors of rows 1-3: index columns with column `omit` left out, and the
  // index columns (i,j) against the right side.
  std::array<std::int64_t, 4> m3{};
  std::array<std::array<double, 4>, 4> m3q{};
};

// The raw solve: false when the integer determinant is 0.
bool SolveFourLineSystem(const IndexTriple& t1, const IndexTriple& t2, const IndexTriple& t3,
                         const IndexTriple& t4, const std::array<Real, 4>& q,
                         FourLineSolver& solver, Real& a, Real& b, Real& c, Real& d);

// The solve and the bounds of the general test, in this order: D >= 0;
// A, B, C >= minCoefficient; g <= betaLimit; P >= adaptiveVolumeLimit;
// A s, C s >= minCoefficient; the density window when DENS is given.
bool SolveFourLines(const JobState& job, const IndexTriple& t1, const IndexTriple& t2,
                    const IndexTriple& t3, const IndexTriple& t4, const std::array<Real, 4>& q,
                    FourLineSolver& solver, MonoclinicTrialForm& form);

// ---- Skip rules of the general test -------------------------------------------

// Line 1 takes no triple with 0 <= h < l.
bool MonoclinicFirstLineAllowed(const IndexTriple& t1);
// A later line's triple must not be dominated by the triple of any earlier
// line (IndicesNotDominated); line 1 is compared only when the set is in
// ascending order (`ordered`: Q1 < Q2).  earlier[0..count-1] are the triples
// of lines 1 .. count.
bool MonoclinicLineAllowed(const IndexTriple* earlier, std::int32_t count, bool ordered,
                           const IndexTriple& t);

// ---- Parts of the stages -------------------------------------------------------

// The (020)-search proper (after the heading lines): true when a form with
// K >= USE - 1 was stored.
bool MonoclinicSearch020(JobState& job, Destinations& out);

// All trials of one base-line set of the general test.
void RunMonoclinicBaseSet(JobState& job, Destinations& out, const MonoclinicBaseSet& set);

// In the automatic modes: the running mean of the accepted cell volumes
// moves the volume limit after every 25 solutions.
void AdaptMonoclinicVolumeLimit(JobState& job, Destinations& out, Real p);

}  // namespace dolva
