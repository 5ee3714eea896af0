// Calculated lines of a cell: the walk over the reflections hkl up to a
// little beyond the last observed line, their match with the observed
// lines, the counts of distinct calculated lines for the figures of merit,
// and the table of the reflections that index observed lines.
#pragma once

#include <cstdint>

#include "evaluation/line_table.h"
#include "input/job_state.h"

namespace dolva {

struct IndexLimits {
  std::int32_t hMax = 0, kMax = 0, lMax = 0;
};

// The sin^2(theta) range of the line passes of one evaluation attempt.
struct PassRange {
  Real qMax = 0;   // Q_obs(n) + 2 D2: calculated lines above it are ignored
  Real qLast = 0;  // Q_obs(n)
  Real q20 = 0;    // Q_obs(20), 0 with fewer than 20 lines
  Real q30 = 0;    // Q_obs(30), 0 with fewer than 30 lines
};

// Counts of distinct calculated lines of one pass.
struct LineCounts {
  std::int32_t calcCountAll = 0;  // Q_calc <= qLast
  std::int32_t calcCount30 = 0;   // Q_calc <= q30
  std::int32_t calcCount20 = 0;   // Q_calc <= q20
};

enum class PassMode {
  kRefinement,  // the table holds the matched observed sin^2(theta)
  kFinal,       // the table holds the calculated sin^2(theta)
};

// An index walk never goes beyond this, whatever the coefficients.
inline constexpr std::int32_t kMaxMillerIndex = 100;

PassRange MakePassRange(const ObservedPattern& obs, const ControlParameters& par);

IndexLimits ComputeIndexLimits(const Array1<Real, 6>& p, std::int32_t system, Real qMax);

// Q(hkl) of the quadratic form for the crystal system.
Real CalculatedQ(const Array1<Real, 6>& p, std::int32_t system, std::int32_t h, std::int32_t k,
                 std::int32_t l);

// Advances h, k, l to the next reflection of the walk (which starts from
// 0 0 0) and gives its Q.  Returns 1, or 0 when the walk is finished.
std::int32_t NextReflection(std::int32_t system, const IndexLimits& limits,
                            const Array1<Real, 6>& p, std::int32_t& h, std::int32_t& k,
                            std::int32_t& l, Real& q);

// The first observed line within the tolerance of qCalc (D2 from SSQTL up,
// D1 below).  Returns 1 with its sin^2(theta) in qObs, or 0.
std::int32_t FindObservedMatch(Real qCalc, const ObservedPattern& obs, const ControlParameters& par,
                               Real& qObs);

// Whether two index triples belong to the same reflection family.
bool EquivalentReflections(std::int32_t system, std::int32_t h1, std::int32_t k1, std::int32_t l1,
                           std::int32_t h2, std::int32_t k2, std::int32_t l2);

// Stores q with h, k, l: a new entry, or, when an entry of exactly that q is
// present, marks it shared if the reflection is of another family.
// Returns 1 when an entry was appended.
std::int32_t InsertLine(LineTable& table, std::int32_t system, Real q, std::int32_t h,
                        std::int32_t k, std::int32_t l);

// Whether the first entry of exactly this q holds an equivalent reflection.
bool IsCoincidentLine(const LineTable& table, std::int32_t system, Real q, std::int32_t h,
                      std::int32_t k, std::int32_t l);

// One complete pass over the calculated lines.
void RunLinePass(PassMode mode, const Array1<Real, 6>& p, std::int32_t system,
                 const IndexLimits& limits, const PassRange& range, const ObservedPattern& obs,
                 const ControlParameters& par, LineTable& table, LineCounts& counts);

}  // namespace dolva
