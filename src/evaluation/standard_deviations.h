// Standard deviations of a refined cell by linear error propagation from
// the scatter of the fit and the inverse normal matrix.
#pragma once

#include <cstdint>

#include "evaluation/least_squares.h"
#include "evaluation/line_table.h"
#include "input/job_state.h"

namespace dolva {

using Jacobian = Array1<Array1<Real, 6>, 6>;

// Standard deviations of a, b, c (Angstrom) and alpha, beta, gamma (degrees).
struct CellSigmas {
  Real a = 0, b = 0, c = 0;
  Real alpha = 0, beta = 0, gamma = 0;
};

// Sum of squared residuals over the single-indexed lines of the table, and
// their count.
void SumOfSquares(const LineTable& table, const Array1<Real, 6>& p, std::int32_t system, Real& s,
                  std::int32_t& n);

// Derivatives of the cell parameters (rows) with respect to the
// coefficients of 1/d^2 (columns), at the cell (edges, angles in radians).
void CellJacobian(std::int32_t system, const CellParameters& cell, Jacobian& j);

// The standard deviations and the completed cell (angles in degrees, volume).
void CellStandardDeviations(std::int32_t nParams, std::int32_t nLines, Real s, Real wavelength,
                            const NormalMatrix& inverse, const Jacobian& j, std::int32_t system,
                            const CellParameters& radians, CellSigmas& sigma,
                            CellParameters& completed);

}  // namespace dolva
