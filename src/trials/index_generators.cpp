// Trial index generators for the base lines of the trial stages.
#include "trials/index_generators.h"

#include <cstdlib>

namespace dolva {

// Ordered triples, one row after another.  Mode 0: h >= k >= l >= 0; mode 1:
// h >= k >= 0 with l free, each l layer opening with (0,0,l).  Only the
// sum h+k+l is checked against Smax; the first triple of a row is checked
// against Smax alone, never against Hmax.
bool NextOrderedIndices(std::int32_t hmax, std::int32_t kmax, std::int32_t lmax, std::int32_t smax,
                        std::int32_t mode, IndexTriple& t) {
  if (t.h < hmax) {
    ++t.h;
    if (t.h + t.k + t.l <= smax) return true;
  }
  for (;;) {
    while (t.k < kmax) {
      ++t.k;
      t.h = t.k;
      if (t.h + t.k + t.l <= smax) return true;
    }
    if (t.l >= lmax) break;
    ++t.l;
    if (mode == 0) {
      t.h = t.l;
      t.k = t.l;
      if (3 * t.l <= smax) return true;
      continue;  // (l,l,l) is too large: on to the next k row of this layer
    }
    t.h = 0;
    t.k = 0;
    return true;  // (0,0,l) opens the layer without the sum check
  }
  t = IndexTriple{};
  return false;
}

// Independent triples, h innermost, then k, then l.  Mode 2 follows every
// (h,k,l) with h > 0 and l > 0 by (-h,k,l); the sum check uses |h|.
bool NextIndependentIndices(std::int32_t hmax, std::int32_t kmax, std::int32_t lmax,
                            std::int32_t smax, std::int32_t mode, IndexTriple& t) {
  if (mode == 2) {
    const std::int32_t hl = t.h * t.l;
    if (hl > 0) {
      t.h = -t.h;
      return true;
    }
    if (hl < 0) t.h = -t.h;
  }
  if (t.h < hmax) {
    ++t.h;
    if (t.h + t.k + t.l <= smax) return true;
  }
  t.h = 0;
  if (t.k < kmax) {
    ++t.k;
    if (t.k + t.l <= smax) return true;
  }
  t.k = 0;
  if (t.l < lmax) {
    ++t.l;
    return true;  // (0,0,l) without the sum check
  }
  t = IndexTriple{};
  return false;
}

bool IndicesNotDominated(const IndexTriple& lower, const IndexTriple& higher) {
  return lower.h < 0 || lower.l < higher.l || lower.k < higher.k || lower.h < std::abs(higher.h);
}

}  // namespace dolva
