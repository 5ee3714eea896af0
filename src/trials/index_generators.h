// Trial index generators for the base lines.
#pragma once

#include <cstdint>

namespace dolva {

// Walk state; (0,0,0) before the first call and after the last.
struct IndexTriple {
  std::int32_t h = 0, k = 0, l = 0;
};

// Mode 0: h >= k >= l >= 0; mode 1: h >= k >= 0, l free.  false at the end.
bool NextOrderedIndices(std::int32_t hmax, std::int32_t kmax, std::int32_t lmax, std::int32_t smax,
                        std::int32_t mode, IndexTriple& t);
// h innermost, then k, then l; mode 2 inserts (-h,k,l) after (h,k,l), h,l > 0.
bool NextIndependentIndices(std::int32_t hmax, std::int32_t kmax, std::int32_t lmax,
                            std::int32_t smax, std::int32_t mode, IndexTriple& t);
// true when the higher base line's triple is not dominated by the lower one's.
bool IndicesNotDominated(const IndexTriple& lower, const IndexTriple& higher);

}  // namespace dolva
