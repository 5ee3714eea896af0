// The monoclinic dominant-zone test: the first six lines are taken as one
// two-dimensional zone A p^2 + C q^2 + E pq of the reciprocal lattice; the
// lines that the zone cannot index (from line 7 on) complete it to a
// monoclinic form, reading the zone as h0l (a clear cross term) or as hk0
// and then 0kl (no cross term).
#pragma once

#include <array>
#include <cstdint>

#include "input/job_state.h"
#include "report/destinations.h"

namespace dolva {

// ---- Determinants ------------------------------------------------------------

using RealRow3 = std::array<Real, 3>;
using IntRow3 = std::array<std::int32_t, 3>;

// The determinant of the 3x3 matrix with rows r1, r2, r3.
Real Det3(const RealRow3& r1, const RealRow3& r2, const RealRow3& r3);
std::int32_t IntDet3(const IntRow3& r1, const IntRow3& r2, const IntRow3& r3);

// ---- Zone list -----------------------------------------------------------------

// A zone form held as the larger and the smaller diagonal coefficient, the
// cross term E and the product of the diagonal coefficients.
struct MonoclinicZoneEntry {
  Real larger = 0, smaller = 0, cross = 1.0f, product = 0;
};

inline constexpr int kMonoclinicZoneCapacity = 25;

// Sorted by E ascending, then the larger and the smaller coefficient
// descending.  Slots after the last entry hold the empty marker (0, 0, 1, 0).
struct MonoclinicZoneList {
  std::int32_t count = 0;
  Array1<MonoclinicZoneEntry, kMonoclinicZoneCapacity> entry;
};

enum class MonoclinicZoneInsert { kStored, kDuplicate, kNotStored };

// Inserts the zone (A, C, E) in order; an entry equal in E and both
// coefficients is a duplicate.  A zone that ranks after every slot (after
// the last of a full list) is not stored.
MonoclinicZoneInsert InsertMonoclinicZone(MonoclinicZoneList& list, Real a, Real c, Real e);

// ---- Cell check ------------------------------------------------------------------

// Bounds of a monoclinic form Q = A11 h^2 + A22 k^2 + A33 l^2 + A13 hl:
// non-negative diagonal, A13 > 0, 4 cos^2(beta) within betaLimit, the
// volume limit, the density window when DENS is given, and the edges a, b,
// c at most CEM.
bool MonoclinicCellCheck(const JobState& job, Real a11, Real a22, Real a33, Real a13);

// ---- Phases ------------------------------------------------------------------------

// Phase 1: zones through lines 1-3 that also index lines 4, 5 and 6.
void CollectMonoclinicZones(const JobState& job, MonoclinicZoneList& list);
// Phase 2: the completion of one zone to trial forms.
void CompleteMonoclinicZone(JobState& job, Destinations& out, const MonoclinicZoneEntry& zone);

}  // namespace dolva
