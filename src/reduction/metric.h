// The metric of a lattice (the six scalar products of the cell edges) and
// the operations on it that the cell reduction uses: integer change of
// basis, sign normalisation, sorting, the reduction conditions, the
// boundary conditions of the reduced-form table, and the search for a
// reduced cell over small integer transformations.
#pragma once

#include <array>
#include <cstdint>

#include "input/job_state.h"
#include "report/destinations.h"

namespace dolva {

// Tolerance of every comparison of the reduction, in Angstrom squared.
inline constexpr Real kReductionTolerance = 0.05f;

// Degrees to radians and radians to degrees.
inline constexpr double kDegreesToRadians = 0.0174533;
inline constexpr double kRadiansToDegrees = 57.295757;

// Metric types after NormaliseMetric: all scalar products positive (all
// angles acute), or all zero or negative (no angle acute).
inline constexpr std::int32_t kAllAcute = 1;
inline constexpr std::int32_t kNoneAcute = 2;

// One squared edge with the scalar product of the two other edges, so that
// sorting the edges moves each pair as a unit.
struct MetricPair {
  Real edge2 = 0;    // squared edge, A^2
  Real product = 0;  // scalar product of the two other edges, A^2
};

// Pair 1 = (A, D), pair 2 = (B, E), pair 3 = (C, F): A = a.a, B = b.b,
// C = c.c, D = b.c, E = a.c, F = a.b.
struct MetricTensor {
  std::array<MetricPair, 3> pair{};

  Real& A() { return pair[0].edge2; }
  Real& B() { return pair[1].edge2; }
  Real& C() { return pair[2].edge2; }
  Real& D() { return pair[0].product; }
  Real& E() { return pair[1].product; }
  Real& F() { return pair[2].product; }
  Real A() const { return pair[0].edge2; }
  Real B() const { return pair[1].edge2; }
  Real C() const { return pair[2].edge2; }
  Real D() const { return pair[0].product; }
  Real E() const { return pair[1].product; }
  Real F() const { return pair[2].product; }
};

// Integer change of basis: row r gives new edge r as an integer combination
// of the old edges a, b, c.
using IntMatrix3 = std::array<std::array<std::int32_t, 3>, 3>;

inline constexpr IntMatrix3 kIdentityMatrix = {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};

// The metric of a cell (edges in Angstrom, angles in degrees), not normalised.
MetricTensor CellToMetric(Real a, Real b, Real c, Real alpha, Real beta, Real gamma);

// out = M G M^T.  `out` may be the same object as `in`.
void TransformMetric(const MetricTensor& in, MetricTensor& out, const IntMatrix3& m);

// Brings the scalar products to all positive (type 1) or all non-positive
// (type 2) by changing the sign of one edge where needed; near-zero products
// become exactly 0.  Returns the type.
std::int32_t NormaliseMetric(MetricTensor& g);

// Stable ascending sort of the three pairs by their squared edge.
void SortMetric(MetricTensor& g);

// The reduction conditions on a sorted metric of the given type.
bool IsReducedMetric(const MetricTensor& g, Real tolerance, std::int32_t type);

// The boundary conditions of the reduced-form table, applied in place until
// none applies; may change the type from 2 to 1.
void ApplyBoundaryConditions(MetricTensor& g, Real tolerance, std::int32_t& type);

// The cell of a metric; latticeClass selects the relabelling that puts the
// unique angle of a hexagonal or monoclinic conventional cell in its place
// (0: none).
void MetricToCell(const MetricTensor& g, Real& a, Real& b, Real& c, Real& alpha, Real& beta,
                  Real& gamma, std::int32_t latticeClass);

// Cell volume in Angstrom cubed; 0 for a degenerate metric.
Real MetricVolume(const MetricTensor& g);

// One sweep over the 3,176,523 integer matrices with diagonal elements in
// {1, 2, -2} and off-diagonal elements in {0, 1, -1, 2, -2, 3, -3}.  The first
// unimodular matrix whose transformed, normalised and sorted metric is
// reduced wins: it is left in `out` with its type, and the result is true.
bool SweepForReducedMetric(const MetricTensor& in, MetricTensor& out, Real tolerance,
                           std::int32_t& type);

// Sweeps after the first before the search gives up.
inline constexpr int kMaxSpaceDiagonalSweeps = 10;

// Searches for a reduced metric of the lattice of `in` (normalised): sweeps,
// each failed sweep followed by the space-diagonal step, which replaces the
// longest edge by a + b + c ("SPACE DIAGONAL TEST" on the long output file).
// Returns 1 on success with the reduced metric in `out`; 0 when
// kMaxSpaceDiagonalSweeps extra sweeps failed, with `out` = `in` and its type.
std::int32_t FindReducedMetric(const MetricTensor& in, MetricTensor& out, Real tolerance,
                               std::int32_t& type, Sink& longOut);

// The reduced cell of a normalised input metric: the search, then the
// boundary conditions, normalisation, sorting and the boundary conditions
// once more.  When the search fails (status 0) the input metric goes through
// the same steps.
struct ReducedMetric {
  std::int32_t status = 0;  // 1: a reduced metric was found
  MetricTensor metric;      // sorted, normalised
  std::int32_t type = 0;    // its metric type
};
ReducedMetric ReduceMetric(const MetricTensor& input, Real tolerance, Sink& longOut);

}  // namespace dolva
