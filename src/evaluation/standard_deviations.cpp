#include "evaluation/standard_deviations.h"

#include <cmath>

#include "evaluation/calculated_lines.h"
#include "evaluation/form_and_cell.h"

namespace dolva {
namespace {

constexpr Real kToDegrees = 57.2958f;

// An obtuse angle is handed over negative (arctan branch); this is its
// true value in radians.
double TrueAngle(Real radians) {
  const double r = static_cast<double>(radians);
  return r < 0.0 ? r + 3.14159265358979 : r;
}

void TriclinicJacobian(const CellParameters& cell, Jacobian& jac) {
  const double a = cell.a, b = cell.b, c = cell.c;
  const double al = TrueAngle(cell.alpha), be = TrueAngle(cell.beta), ga = TrueAngle(cell.gamma);
  const double ca = std::cos(al), cb = std::cos(be), cg = std::cos(ga);
  const double sa = std::sin(al), sb = std::sin(be), sg = std::sin(ga);
  // Direct metric.
  double g[3][3] = {{a * a, a * b * cg, a * c * cb},
                    {a * b * cg, b * b, b * c * ca},
                    {a * c * cb, b * c * ca, c * c}};
  // Unit changes of the reciprocal metric for A'1..A'6 (h^2, k^2, l^2, hl,
  // hk, kl coefficients of 1/d^2).
  const int rowOf[6] = {0, 1, 2, 0, 0, 1};
  const int colOf[6] = {0, 1, 2, 2, 1, 2};
  for (int jj = 0; jj < 6; ++jj) {
    double e[3][3] = {};
    const double w = jj < 3 ? 1.0 : 0.5;
    e[rowOf[jj]][colOf[jj]] = w;
    e[colOf[jj]][rowOf[jj]] = w;
    // dG = -G e G
    double ge[3][3] = {}, dg[3][3] = {};
    for (int r = 0; r < 3; ++r)
      for (int s = 0; s < 3; ++s)
        for (int t = 0; t < 3; ++t) ge[r][s] += g[r][t] * e[t][s];
    for (int r = 0; r < 3; ++r)
      for (int s = 0; s < 3; ++s)
        for (int t = 0; t < 3; ++t) dg[r][s] -= ge[r][t] * g[t][s];
    const double da = dg[0][0] / (2.0 * a);
    const double db = dg[1][1] / (2.0 * b);
    const double dc = dg[2][2] / (2.0 * c);
    const double dca = dg[1][2] / (b * c) - (ca / 2.0) * (dg[1][1] / (b * b) + dg[2][2] / (c * c));
    const double dcb = dg[0][2] / (a * c) - (cb / 2.0) * (dg[0][0] / (a * a) + dg[2][2] / (c * c));
    const double dcg = dg[0][1] / (a * b) - (cg / 2.0) * (dg[0][0] / (a * a) + dg[1][1] / (b * b));
    const int col = jj + 1;
    jac[1][col] = static_cast<Real>(da);
    jac[2][col] = static_cast<Real>(db);
    jac[3][col] = static_cast<Real>(dc);
    jac[4][col] = static_cast<Real>(sa != 0.0 ? -dca / sa : 0.0);
    jac[5][col] = static_cast<Real>(sb != 0.0 ? -dcb / sb : 0.0);
    jac[6][col] = static_cast<Real>(sg != 0.0 ? -dcg / sg : 0.0);
  }
}

}  // namespace

void SumOfSquares(const LineTable& table, const Array1<Real, 6>& p, std::int32_t system, Real& s,
                  std::int32_t& n) {
  s = 0.0f;
  n = 0;
  for (int i = 1; i <= table.count; ++i) {
    const LineEntry& e = table.entry[i];
    if (e.useFlag == 0) continue;
    const Real qCalc = CalculatedQ(p, system, e.h, e.k, e.l);
    const Real d = e.q - qCalc;
    s += d * d;
    ++n;
  }
}

void CellJacobian(std::int32_t system, const CellParameters& cell, Jacobian& jac) {
  for (int i = 1; i <= 6; ++i) jac[i].fill(0.0f);
  const Real a = cell.a, b = cell.b, c = cell.c;
  switch (system) {
    case kCubic:
      jac[1][1] = -a * a * a / 2.0f;
      break;
    case kTetragonal:
      jac[1][1] = -a * a * a / 2.0f;
      jac[2][2] = -c * c * c / 2.0f;
      break;
    case kHexagonal:
      jac[1][1] = -0.375f * a * a * a;
      jac[2][2] = -c * c * c / 2.0f;
      break;
    case kOrthorhombic:
      jac[1][1] = -a * a * a / 2.0f;
      jac[2][2] = -b * b * b / 2.0f;
      jac[3][3] = -c * c * c / 2.0f;
      break;
    case kMonoclinic: {
      const Real cb = std::cos(cell.beta), sb = std::sin(cell.beta);
      const Real s2b = std::sin(2.0f * cell.beta);
      jac[1][1] = -a * a * a / 2.0f;
      jac[1][3] = -a * c * c * cb * cb / 2.0f;
      jac[1][4] = -a * a * c * cb / 2.0f;
      jac[2][2] = -b * b * b / 2.0f;
      jac[3][1] = -a * a * c * cb * cb / 2.0f;
      jac[3][3] = -c * c * c / 2.0f;
      jac[3][4] = -a * c * c * cb / 2.0f;
      jac[4][1] = a * a * s2b / 4.0f;
      jac[4][3] = c * c * s2b / 4.0f;
      jac[4][4] = a * c * sb / 2.0f;
      break;
    }
    case kTriclinic:
      TriclinicJacobian(cell, jac);
      break;
    default:
      break;
  }
}

void CellStandardDeviations(std::int32_t nParams, std::int32_t nLines, Real s, Real wavelength,
                            const NormalMatrix& inverse, const Jacobian& jac, std::int32_t system,
                            const CellParameters& radians, CellSigmas& sigma,
                            CellParameters& completed) {
  Real s2 = nLines != nParams ? s / static_cast<Real>(nLines - nParams) : 0.0f;
  if (s2 < 0.0f) s2 = 0.0f;
  const Real scatter = std::sqrt(s2);
  const Real sigma0 = scatter * 4.0f / (wavelength * wavelength);
  Array1<Real, 6> sd;
  sd.fill(0.0f);
  for (int i = 1; i <= nParams; ++i) {
    Real v = 0.0f;
    for (int j = 1; j <= nParams; ++j)
      for (int k = 1; k <= nParams; ++k) v += jac[i][j] * inverse[j][k] * jac[i][k];
    if (v <= 0.0f) v = 0.0f;
    // An exact fit has no scatter: every deviation is 0, even where the
    // propagated variance overflows (an edge of astronomical length).
    sd[i] = sigma0 > 0.0f ? std::sqrt(v) * sigma0 : 0.0f;
  }
  sigma = CellSigmas{};
  sigma.a = sd[1];
  switch (system) {
    case kCubic:
      sigma.b = sigma.c = sigma.a;
      break;
    case kTetragonal:
    case kHexagonal:
      sigma.b = sigma.a;
      sigma.c = sd[2];
      break;
    case kOrthorhombic:
      sigma.b = sd[2];
      sigma.c = sd[3];
      break;
    case kMonoclinic:
      sigma.b = sd[2];
      sigma.c = sd[3];
      sigma.beta = kToDegrees * sd[4];
      break;
    case kTriclinic:
      sigma.b = sd[2];
      sigma.c = sd[3];
      sigma.alpha = kToDegrees * sd[4];
      sigma.beta = kToDegrees * sd[5];
      sigma.gamma = kToDegrees * sd[6];
      break;
    default:
      break;
  }

  // The cell is completed as the unrefined one, with radians turned into
  // degrees by the factor 57.2958.
  completed = CompleteCell(system, radians, DegreeConversion::kMultiply);
}

}  // namespace dolva
