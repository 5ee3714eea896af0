// The triclinic dominant-zone test: the first three lines are taken as one
// zone hk0; the lines that the zone cannot index are taken as reflections of
// the first layer hk1 and give the three remaining coefficients.
#pragma once

#include <cstdint>

#include "input/job_state.h"
#include "trials/triclinic_trials.h"

namespace dolva {

// ---- Zone list ---------------------------------------------------------------

// One zone form A h^2 + B k^2 + F hk, held as the larger and the smaller
// diagonal coefficient, F and the key 4AB - F^2 (four times the squared
// reciprocal cell area of the zone).
struct TriclinicZoneEntry {
  Real larger = 0, smaller = 0, cross = 1.0f, key = 0;
};

inline constexpr int kTriclinicZoneCapacity = 25;

// Sorted by key descending, then larger and smaller coefficient descending:
// zones of small cell area first.  Slots after the last entry hold the empty
// marker (0, 0, 1, key 0).
struct TriclinicZoneList {
  std::int32_t count = 0;
  Array1<TriclinicZoneEntry, kTriclinicZoneCapacity> entry;
};

enum class ZoneInsertResult { kStored, kDuplicate, kNotStored };

// Inserts the zone (A, B, F) in order.  A zone equal to a stored one in key
// and both coefficients is a duplicate.  A zone that ranks after every slot
// (a negative key, or last in a full list) is not stored.
ZoneInsertResult InsertTriclinicZone(TriclinicZoneList& list, Real a, Real b, Real f);

// ---- Layer index walker ------------------------------------------------------

// Walk state; a walk starts with running = false.
struct LayerWalk {
  std::int32_t h = 0, k = 0, l = 0;
  bool running = false;
};
inline constexpr std::int32_t kLayerStartFirstLayer = 0;  // (0,0,1) first, then on
inline constexpr std::int32_t kLayerStartOrigin = 1;      // from (0,0,0), never yielded

// Half of the reciprocal lattice, one of each Friedel pair: h runs
// 0, 1, -1, 2, -2, ... (h negative only when k or l is not 0), then k runs
// 0, 1, -1, 2, -2, ... (k negative only when l > 0), then l.  Triples with
// h^2 + k^2 + l^2 > n are passed over.  Returns true with the next triple in
// walk, false (running cleared) at the end.
bool LayerIndexWalker(std::int32_t hmax, std::int32_t kmax, std::int32_t lmax, std::int32_t mode,
                      std::int32_t n, LayerWalk& walk);

// ---- Restricted layer check --------------------------------------------------

inline constexpr std::int32_t kLayerCheckHk0And0kl = 1;
inline constexpr std::int32_t kLayerCheckHk0AndH0l = 2;

// The first line from `first` to USE that the reflections hk0 and 0kl
// (mode 1) or hk0 and h0l (mode 2) with l <= 1 of the form do not index;
// 0 when all of them are indexed.  A calculated value above SSQTL is
// matched within D2, any other within D1.
std::int32_t ZoneLayerCheck(const JobState& job, const TriclinicForm& form, std::int32_t first,
                            std::int32_t mode);

}  // namespace dolva
