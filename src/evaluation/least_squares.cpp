#include "evaluation/least_squares.h"

#include <cmath>
#include <utility>

#include "evaluation/form_and_cell.h"

namespace dolva {

void DesignRow(std::int32_t system, std::int32_t h, std::int32_t k, std::int32_t l,
               NormalVector& x) {
  x.fill(0.0f);
  switch (system) {
    case kCubic:
      x[1] = static_cast<Real>(h * h + k * k + l * l);
      break;
    case kTetragonal:
      x[1] = static_cast<Real>(h * h + k * k);
      x[2] = static_cast<Real>(l * l);
      break;
    case kHexagonal:
      x[1] = static_cast<Real>(h * h + h * k + k * k);
      x[2] = static_cast<Real>(l * l);
      break;
    case kOrthorhombic:
      x[1] = static_cast<Real>(h * h);
      x[2] = static_cast<Real>(k * k);
      x[3] = static_cast<Real>(l * l);
      break;
    case kMonoclinic:
      x[1] = static_cast<Real>(h * h);
      x[2] = static_cast<Real>(k * k);
      x[3] = static_cast<Real>(l * l);
      x[4] = static_cast<Real>(h * l);
      break;
    case kTriclinic:
      x[1] = static_cast<Real>(h * h);
      x[2] = static_cast<Real>(k * k);
      x[3] = static_cast<Real>(l * l);
      x[4] = static_cast<Real>(h * l);
      x[5] = static_cast<Real>(h * k);
      x[6] = static_cast<Real>(k * l);
      break;
    default:
      break;
  }
}

std::int32_t BuildNormalEquations(const LineTable& table, std::int32_t system, NormalMatrix& m,
                                  NormalVector& v) {
  for (int j = 1; j <= 6; ++j) {
    m[j].fill(0.0f);
  }
  v.fill(0.0f);
  const std::int32_t n = ParameterCount(system);
  std::int32_t equations = 0;
  NormalVector x;
  for (int i = 1; i <= table.count; ++i) {
    const LineEntry& e = table.entry[i];
    if (e.useFlag == 0) continue;
    DesignRow(system, e.h, e.k, e.l, x);
    for (int j = 1; j <= n; ++j) {
      for (int k = j; k <= n; ++k) {
        // The l^4 term of the two-parameter systems is accumulated as l**4.0.
        if ((system == kTetragonal || system == kHexagonal) && j == 2 && k == 2) {
          m[2][2] += std::pow(static_cast<Real>(e.l), 4.0f);
        } else {
          m[j][k] += x[j] * x[k];
        }
      }
      v[j] += x[j] * e.q;
    }
    ++equations;
  }
  for (int j = 1; j <= n; ++j) {
    for (int k = j + 1; k <= n; ++k) m[k][j] = m[j][k];
  }
  return equations > n ? equations : 0;
}

std::int32_t FindPivot(const NormalMatrix& a, std::int32_t n, const Array1<std::int32_t, 6>& used,
                       std::int32_t& irow, std::int32_t& icol) {
  Real big = 0.0f;
  for (int j = 1; j <= n; ++j) {
    if (used[j] != 0) continue;  // row j has served as pivot row
    for (int k = 1; k <= n; ++k) {
      if (used[k] != 0) continue;
      if (std::fabs(a[j][k]) > big) {
        big = std::fabs(a[j][k]);
        irow = j;
        icol = k;
      }
    }
  }
  return big > 0.0f ? 1 : 0;
}

std::int32_t GaussJordanSolve(NormalMatrix& a, std::int32_t n, NormalVector& b) {
  Array1<std::int32_t, 6> used;  // pivot marks of the columns
  Array1<std::int32_t, 6> rowOfPass, colOfPass;
  used.fill(0);
  for (int pass = 1; pass <= n; ++pass) {
    std::int32_t irow = 0, icol = 0;
    if (FindPivot(a, n, used, irow, icol) == 0) return 0;  // singular
    used[icol] = 1;
    if (irow != icol) {
      for (int c = 1; c <= n; ++c) std::swap(a[irow][c], a[icol][c]);
      std::swap(b[irow], b[icol]);
    }
    rowOfPass[pass] = irow;
    colOfPass[pass] = icol;
    const Real p = a[icol][icol];
    a[icol][icol] = 1.0f;
    for (int c = 1; c <= n; ++c) a[icol][c] /= p;
    b[icol] /= p;
    for (int r = 1; r <= n; ++r) {
      if (r == icol) continue;
      const Real d = a[r][icol];
      a[r][icol] = 0.0f;
      for (int c = 1; c <= n; ++c) a[r][c] -= a[icol][c] * d;
      b[r] -= b[icol] * d;
    }
  }
  // Undo the column interchanges in reverse order.
  for (int pass = n; pass >= 1; --pass) {
    const int irow = rowOfPass[pass], icol = colOfPass[pass];
    if (irow != icol) {
      for (int r = 1; r <= n; ++r) std::swap(a[r][irow], a[r][icol]);
    }
  }
  return 1;
}

}  // namespace dolva
