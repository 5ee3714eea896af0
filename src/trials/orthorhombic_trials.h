// Orthorhombic trials: the dominant-zone test (the two lowest lines in the
// zone hk0, the first line outside it fixes the third axis) and the main
// test (three base lines with trial indices, the 3x3 system solved for A, B
// and C).  Also the density window test shared with the lower systems.
#pragma once

#include <array>
#include <cstdint>

#include "input/job_state.h"
#include "report/destinations.h"
#include "trials/index_generators.h"

namespace dolva {

// ---- Base-line triples -------------------------------------------------------

struct BaseLineTriple {
  std::int32_t i1 = 0, i2 = 0, i3 = 0;
};

// The triple for `counter` (1, 2, ...); the counter is raised after each
// triple and set to 0 at the end of the list.
//   select = 0:  (1,2,3) (1,2,4) (1,2,5) (1,3,4) (2,3,4) (1,2,6)
//   select = S:  (S,1,2) (S,1,3) (S,2,3) (1,2,6)
// false (counter 0) when the triples are exhausted.
bool NextBaseLineTriple(std::int32_t& counter, std::int32_t select, BaseLineTriple& triple);

// ---- Solvers -------------------------------------------------------------------

// The zone A h^2 + B k^2 through two lines indexed (h1,k1,0) and (h2,k2,0).
// false when the indices are dependent or A or B is not above the smallest
// coefficient.
bool SolveTwoLineZone(const JobState& job, std::int32_t h1, std::int32_t k1, std::int32_t h2,
                      std::int32_t k2, Real q1, Real q2, Real& a, Real& b);

// Cramer's rule for the rows (h^2, k^2, l^2 | Q) of three base lines.  The
// minors of the first two rows are kept between calls: the caller raises
// refreshFirst when the first line's triple changed and refreshSecond when
// the second line's triple changed; the solver clears both after use.
struct ThreeLineSolver {
  bool refreshFirst = true;
  bool refreshSecond = true;
  // Row of the first line and its sin^2(theta).
  std::array<std::int64_t, 3> row1{};
  double q1 = 0;
  // 2x2 minors of the first two rows: columns (0,1), (0,2), (1,2) of the
  // index part, and each index column against the right side.
  std::int64_t m01 = 0, m02 = 0, m12 = 0;
  std::array<double, 3> mq{};
};

// Rows (h^2, k^2, l^2) with right sides q1..q3.  false when the integer
// determinant is 0 or a coefficient is not above the smallest coefficient.
bool SolveThreeLines(const JobState& job, const IndexTriple& t1, const IndexTriple& t2,
                     const IndexTriple& t3, Real q1, Real q2, Real q3, ThreeLineSolver& solver,
                     Real& a, Real& b, Real& c);

// ---- Skip rules of the main test --------------------------------------------

// The second line's triple is tried unless the first line's equal h and k
// (or k and l) leave its order arbitrary and it has the other order, or it
// is dominated by the first line's triple in every index.
bool OrthorhombicSecondLineAllowed(const IndexTriple& t1, const IndexTriple& t2);
// The third line's triple must not be dominated by the second line's.
bool OrthorhombicThirdLineAllowed(const IndexTriple& t2, const IndexTriple& t3);

// ---- The two parts of the stage ----------------------------------------------

void RunOrthorhombicDominantZoneTest(JobState& job, Destinations& out);
void RunOrthorhombicMainTest(JobState& job, Destinations& out);

}  // namespace dolva
