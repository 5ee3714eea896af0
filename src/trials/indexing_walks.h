// The index walks behind the integer counting tests, and the scaling of
// sin^2(theta) values to integers.  Kept apart so that the order in which a
// walk visits its index sums can be checked on its own.
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>

#include "input/job_state.h"

namespace dolva {

inline constexpr double kSin2ThetaScale = 100000.0;

// trunc(x * 100000 + 0.5), the nearest integer for x >= 0.  Values that do
// not fit (or a NaN) saturate, so that the index bounds become 0 or huge
// coefficients simply index nothing.
inline std::int32_t ScaleRounded(Real x) {
  const double v = static_cast<double>(x) * kSin2ThetaScale + 0.5;
  if (!(v > -2147483648.0)) return std::numeric_limits<std::int32_t>::min();
  if (v >= 2147483647.0) return std::numeric_limits<std::int32_t>::max();
  return static_cast<std::int32_t>(v);
}

// trunc(x * 100000), towards zero, with the same saturation.
inline std::int32_t ScaleTruncated(Real x) {
  const double v = static_cast<double>(x) * kSin2ThetaScale;
  if (!(v > -2147483648.0)) return std::numeric_limits<std::int32_t>::min();
  if (v >= 2147483647.0) return std::numeric_limits<std::int32_t>::max();
  return static_cast<std::int32_t>(v);
}

// The cubic walk h >= k >= l >= 0 without (0,0,0), l outermost, h innermost;
// every row ends at the first N = h^2+k^2+l^2 above na.  visit(N) is called
// for each triple, so a sum reached by several triples comes several times.
template <class Visit>
inline void ForEachCubicSum(std::int32_t na, Visit&& visit) {
  for (std::int32_t l = 0;; ++l) {
    for (std::int32_t k = l;; ++k) {
      for (std::int32_t h = (k == 0 ? 1 : k);; ++h) {
        const std::int32_t n = h * h + k * k + l * l;
        if (n > na) break;
        visit(n);
        if (h * h >= na) break;
      }
      if (k * k >= na) break;
    }
    if (l * l >= na) break;
  }
}

}  // namespace dolva
