// Linear least squares of the quadratic form over the indexed lines.
#pragma once

#include <cstdint>

#include "input/job_state.h"

namespace dolva {

using NormalMatrix = Array1<Array1<Real, 6>, 6>;
using NormalVector = Array1<Real, 6>;

// Gauss-Jordan elimination with full pivoting on the leading n x n block.
// a is replaced by its inverse and b by the solution.  1 solved, 0 singular.
std::int32_t GaussJordanSolve(NormalMatrix& a, std::int32_t n, NormalVector& b);

}  // namespace dolva
