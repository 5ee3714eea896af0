#include "evaluation/standard_deviations.h"

#include <gtest/gtest.h>

#include <cmath>

#include "evaluation/form_and_cell.h"

namespace dolva {
namespace {

constexpr Real kLambda = 1.5405981f;
constexpr double kRad = 3.14159265358979 / 180.0;

class CubicFit : public testing::Test {
 protected:
  // Lines of a = 5 A with small, deterministic errors.
  void SetUp() override {
    const double p1 = static_cast<double>(kLambda) * static_cast<double>(kLambda) / 100.0;
    const std::int32_t hkl[][3] = {{1, 0, 0}, {1, 1, 0}, {1, 1, 1}, {2, 0, 0},
                                   {2, 1, 0}, {2, 1, 1}, {2, 2, 0}, {3, 1, 0}};
    const double error[] = {2e-5, -3e-5, 1e-5, 4e-5, -2e-5, -1e-5, 3e-5, -4e-5};
    for (int i = 0; i < 8; ++i) {
      LineEntry& e = table.entry[++table.count];
      e.h = hkl[i][0];
      e.k = hkl[i][1];
      e.l = hkl[i][2];
      e.q = static_cast<Real>(p1 * (e.h * e.h + e.k * e.k + e.l * e.l) + error[i]);
      e.useFlag = 1;
    }
  }
  void Refine() {
    NormalVector v;
    ASSERT_GT(BuildNormalEquations(table, kCubic, inverse, v), 0);
    ASSERT_EQ(GaussJordanSolve(inverse, 1, v), 1);
    p[1] = v[1];
    SumOfSquares(table, p, kCubic, s, n);
    ASSERT_EQ(FormToCell(p, kLambda, kCubic, 25, 2000, radians), 1);
    CellJacobian(kCubic, radians, jac);
    CellStandardDeviations(1, n, s, kLambda, inverse, jac, kCubic, radians, sigma, cell);
  }
  LineTable table;
  NormalMatrix inverse;
  Array1<Real, 6> p;
  Real s = 0;
  std::int32_t n = 0;
  CellParameters radians, cell;
  Jacobian jac;
  CellSigmas sigma;
};

TEST_F(CubicFit, SigmaOfTheEdgeFollowsTheErrorPropagation) {
  Refine();
  EXPECT_EQ(n, 8);
  // S from the residuals of the fit.
  double sum = 0;
  for (int i = 1; i <= 8; ++i) {
    const LineEntry& e = table.entry[i];
    const double d =
        static_cast<double>(e.q) - static_cast<double>(p[1]) * (e.h * e.h + e.k * e.k + e.l * e.l);
    sum += d * d;
  }
  EXPECT_NEAR(s, sum, 1e-3 * sum);
  // sigma(a) = (4 s / lambda^2) (a^3 / 2) sqrt(C11), s^2 = S / (n - 1)
  const double scatter = std::sqrt(sum / 7.0);
  const double a = cell.a;
  const double expected = 4.0 * scatter /
                          (static_cast<double>(kLambda) * static_cast<double>(kLambda)) *
                          (a * a * a / 2.0) * std::sqrt(static_cast<double>(inverse[1][1]));
  EXPECT_NEAR(sigma.a, expected, 1e-3 * expected);
  EXPECT_GT(sigma.a, 0.0f);
  EXPECT_EQ(sigma.b, sigma.a);
  EXPECT_EQ(sigma.c, sigma.a);
  EXPECT_EQ(sigma.alpha, 0.0f);
  EXPECT_EQ(sigma.beta, 0.0f);
  EXPECT_EQ(sigma.gamma, 0.0f);
  EXPECT_NEAR(cell.a, 5.0, 1e-3);
  EXPECT_EQ(cell.b, cell.a);
  EXPECT_NEAR(cell.alpha, 90.0, 1e-4);
  EXPECT_FLOAT_EQ(cell.volume, cell.a * cell.a * cell.a);
}

TEST_F(CubicFit, UnusedLinesAreNotSummed) {
  table.entry[3].useFlag = 0;
  table.entry[3].q = 0.9f;
  Refine();
  EXPECT_EQ(n, 7);
  EXPECT_LT(s, 1e-8f);
}

TEST(CellStandardDeviations, AsManyLinesAsParametersGiveZero) {
  NormalMatrix c;
  c[1][1] = 2.0f;
  c[2][2] = 3.0f;
  Jacobian j;
  CellParameters rad;
  rad.a = 3.0f;
  rad.c = 5.0f;
  CellJacobian(kHexagonal, rad, j);
  CellSigmas sigma;
  CellParameters cell;
  CellStandardDeviations(2, 2, 1e-6f, kLambda, c, j, kHexagonal, rad, sigma, cell);
  EXPECT_EQ(sigma.a, 0.0f);
  EXPECT_EQ(sigma.c, 0.0f);
  // A hexagonal cell: b = a, gamma = 120 degrees, V = 0.8660254 a^2 c.
  EXPECT_EQ(cell.b, cell.a);
  EXPECT_NEAR(cell.gamma, 120.0, 1e-4);
  EXPECT_FLOAT_EQ(cell.volume, 3.0f * 3.0f * 5.0f * 0.8660254f);
  CellStandardDeviations(2, 4, 2e-8f, kLambda, c, j, kHexagonal, rad, sigma, cell);
  EXPECT_GT(sigma.a, 0.0f);
  EXPECT_EQ(sigma.b, sigma.a);
  EXPECT_GT(sigma.c, 0.0f);
}

// The cell (edges, angles in radians) of a reciprocal metric A'1..A'6, in
// double precision, to check the Jacobians by finite differences.
void CellOfReciprocal(const double ap[6], double cell[6]) {
  const double gs[3][3] = {
      {ap[0], ap[4] / 2, ap[3] / 2}, {ap[4] / 2, ap[1], ap[5] / 2}, {ap[3] / 2, ap[5] / 2, ap[2]}};
  const double det = gs[0][0] * (gs[1][1] * gs[2][2] - gs[1][2] * gs[2][1]) -
                     gs[0][1] * (gs[1][0] * gs[2][2] - gs[1][2] * gs[2][0]) +
                     gs[0][2] * (gs[1][0] * gs[2][1] - gs[1][1] * gs[2][0]);
  double g[3][3];
  for (int r = 0; r < 3; ++r)
    for (int s = 0; s < 3; ++s) {
      const int r1 = (r + 1) % 3, r2 = (r + 2) % 3, s1 = (s + 1) % 3, s2 = (s + 2) % 3;
      g[s][r] = (gs[r1][s1] * gs[r2][s2] - gs[r1][s2] * gs[r2][s1]) / det;
    }
  cell[0] = std::sqrt(g[0][0]);
  cell[1] = std::sqrt(g[1][1]);
  cell[2] = std::sqrt(g[2][2]);
  cell[3] = std::acos(g[1][2] / (cell[1] * cell[2]));
  cell[4] = std::acos(g[0][2] / (cell[0] * cell[2]));
  cell[5] = std::acos(g[0][1] / (cell[0] * cell[1]));
}

void ReciprocalOfCell(const double cell[6], double ap[6]) {
  const double a = cell[0], b = cell[1], c = cell[2];
  const double ca = std::cos(cell[3]), cb = std::cos(cell[4]), cg = std::cos(cell[5]);
  const double g[3][3] = {{a * a, a * b * cg, a * c * cb},
                          {a * b * cg, b * b, b * c * ca},
                          {a * c * cb, b * c * ca, c * c}};
  double gs[6];
  const double dummy[6] = {g[0][0], g[1][1], g[2][2], 2 * g[0][2], 2 * g[0][1], 2 * g[1][2]};
  CellOfReciprocal(dummy, gs);  // the inverse of an inverse: edges of the reciprocal cell
  ap[0] = gs[0] * gs[0];
  ap[1] = gs[1] * gs[1];
  ap[2] = gs[2] * gs[2];
  ap[3] = 2 * gs[0] * gs[2] * std::cos(gs[4]);
  ap[4] = 2 * gs[0] * gs[1] * std::cos(gs[5]);
  ap[5] = 2 * gs[1] * gs[2] * std::cos(gs[3]);
}

struct JacobianCase {
  const char* name;
  std::int32_t system;
  double cell[6];  // degrees
  int rows;
  int rowOf[6];  // cell parameter of each Jacobian row (0 a, 1 b, 2 c, 3 alpha, 4 beta, 5 gamma)
  int cols;
  int colOf[6];  // reciprocal coefficient of each column (A'1..A'6 = 0..5)
};

TEST(CellJacobian, MatchesFiniteDifferencesOfTheCell) {
  const JacobianCase cases[] = {
      {"monoclinic", kMonoclinic, {5.2, 6.1, 7.3, 90, 104.5, 90}, 4, {0, 1, 2, 4}, 4, {0, 1, 2, 3}},
      {"triclinic",
       kTriclinic,
       {6.7486, 7.0335, 7.1232, 85.96, 63.79, 82.86},
       6,
       {0, 1, 2, 3, 4, 5},
       6,
       {0, 1, 2, 3, 4, 5}},
      {"triclinic obtuse",
       kTriclinic,
       {4.9747, 8.7038, 12.204, 90.32, 93.02, 90.62},
       6,
       {0, 1, 2, 3, 4, 5},
       6,
       {0, 1, 2, 3, 4, 5}},
  };
  for (const JacobianCase& jc : cases) {
    double cell[6];
    for (int i = 0; i < 6; ++i) cell[i] = i < 3 ? jc.cell[i] : jc.cell[i] * kRad;
    double ap[6];
    ReciprocalOfCell(cell, ap);
    CellParameters rad;
    rad.a = static_cast<Real>(cell[0]);
    rad.b = static_cast<Real>(cell[1]);
    rad.c = static_cast<Real>(cell[2]);
    // FormToCell hands an obtuse triclinic angle over as its negative supplement.
    auto handed = [&](double x) {
      return static_cast<Real>(jc.system == kTriclinic && x > kRad * 90 ? x - 3.14159265358979 : x);
    };
    rad.alpha = handed(cell[3]);
    rad.beta = jc.system == kMonoclinic ? static_cast<Real>(cell[4]) : handed(cell[4]);
    rad.gamma = handed(cell[5]);
    Jacobian j;
    CellJacobian(jc.system, rad, j);
    for (int c = 0; c < jc.cols; ++c) {
      const double h = 1e-6 * ap[jc.colOf[c]] + 1e-9;
      double up[6], down[6], cu[6], cd[6];
      for (int i = 0; i < 6; ++i) up[i] = down[i] = ap[i];
      up[jc.colOf[c]] += h;
      down[jc.colOf[c]] -= h;
      CellOfReciprocal(up, cu);
      CellOfReciprocal(down, cd);
      for (int r = 0; r < jc.rows; ++r) {
        const int k = jc.rowOf[r];
        const double numeric = (cu[k] - cd[k]) / (2 * h);
        EXPECT_NEAR(j[r + 1][c + 1], numeric, 2e-4 * (std::fabs(numeric) + 1.0))
            << jc.name << " row " << r + 1 << " col " << c + 1;
      }
    }
  }
}

TEST(CellJacobian, RectangularSystems) {
  CellParameters rad;
  rad.a = 3.0f;
  rad.b = 4.0f;
  rad.c = 5.0f;
  Jacobian j;
  CellJacobian(kOrthorhombic, rad, j);
  EXPECT_FLOAT_EQ(j[1][1], -13.5f);
  EXPECT_FLOAT_EQ(j[2][2], -32.0f);
  EXPECT_FLOAT_EQ(j[3][3], -62.5f);
  EXPECT_EQ(j[1][2], 0.0f);
  CellJacobian(kHexagonal, rad, j);
  EXPECT_FLOAT_EQ(j[1][1], -0.375f * 27.0f);
  EXPECT_FLOAT_EQ(j[2][2], -62.5f);
}

}  // namespace
}  // namespace dolva
