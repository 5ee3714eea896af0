// Linear least squares of the quadratic form over the indexed lines.
#pragma once

#include <cstdint>

#include "evaluation/line_table.h"
#include "input/job_state.h"

namespace dolva {

using NormalMatrix = Array1<Array1<Real, 6>, 6>;
using NormalVector = Array1<Real, 6>;

// Gauss-Jordan elimination with full pivoting on the leading n x n block.
// a is replaced by its inverse and b by the solution.  1 solved, 0 singular.
std::int32_t GaussJordanSolve(NormalMatrix& a, std::int32_t n, NormalVector& b);

// Pivot search of one elimination pass: the element of largest absolute
// value over the rows and columns not yet used, rows then columns in
// increasing order; a later element wins only when strictly larger.
// Returns 0 when that value is 0 (singular).
std::int32_t FindPivot(const NormalMatrix& a, std::int32_t n, const Array1<std::int32_t, 6>& used,
                       std::int32_t& irow, std::int32_t& icol);

// Normal equations of the lines of the table whose use flag is set, with the
// design row of the crystal system (unweighted).  Returns the number of
// equations, or 0 when it does not exceed the number of parameters.
std::int32_t BuildNormalEquations(const LineTable& table, std::int32_t system, NormalMatrix& m,
                                  NormalVector& v);

// The design row x(1..n) of one reflection for a crystal system.
void DesignRow(std::int32_t system, std::int32_t h, std::int32_t k, std::int32_t l,
               NormalVector& x);

}  // namespace dolva
