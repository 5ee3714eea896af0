// The table of calculated reflections that index observed lines.
#pragma once

#include <cstdint>

#include "input/job_state.h"

namespace dolva {

inline constexpr int kMaxTableLines = 270;

struct LineEntry {
  Real q = 0;                        // sin^2(theta): observed (refinement) or calculated (final)
  std::int32_t h = 0, k = 0, l = 0;  // Miller indices given to the line
  std::int32_t useFlag = 0;          // 1: one reflection family only; 0: shared
};

struct LineTable {
  std::int32_t count = 0;  // entries in use
  Array1<LineEntry, kMaxTableLines> entry;
};

}  // namespace dolva
