#include "evaluation/least_squares.h"

#include <gtest/gtest.h>

#include <cmath>

namespace dolva {
namespace {

NormalMatrix MatrixOf(int n, const double* rows) {
  NormalMatrix m;
  for (int r = 1; r <= n; ++r)
    for (int c = 1; c <= n; ++c) m[r][c] = static_cast<Real>(rows[(r - 1) * n + c - 1]);
  return m;
}

TEST(GaussJordanSolve, OneByOneGivesInverseAndSolution) {
  NormalMatrix a;
  NormalVector b;
  a[1][1] = 4.0f;
  b[1] = 2.0f;
  ASSERT_EQ(GaussJordanSolve(a, 1, b), 1);
  EXPECT_FLOAT_EQ(b[1], 0.5f);
  EXPECT_FLOAT_EQ(a[1][1], 0.25f);
}

// A system whose largest elements lie off the diagonal, so that rows and
// columns are interchanged and the column swaps must be undone.
TEST(GaussJordanSolve, LeavesTheInverseInPlaceAfterInterchanges) {
  const double rows[] = {1, 2, 9, 8, 1, 3, 2, 7, 1};
  const NormalMatrix original = MatrixOf(3, rows);
  NormalMatrix a = original;
  NormalVector b;
  const double x[] = {1.5, -2.0, 0.25};
  for (int r = 1; r <= 3; ++r) {
    double s = 0;
    for (int c = 1; c <= 3; ++c) s += rows[(r - 1) * 3 + c - 1] * x[c - 1];
    b[r] = static_cast<Real>(s);
  }
  ASSERT_EQ(GaussJordanSolve(a, 3, b), 1);
  for (int r = 1; r <= 3; ++r) EXPECT_NEAR(b[r], x[r - 1], 1e-5);
  for (int r = 1; r <= 3; ++r) {
    for (int c = 1; c <= 3; ++c) {
      double s = 0;
      for (int k = 1; k <= 3; ++k) s += static_cast<double>(original[r][k] * a[k][c]);
      EXPECT_NEAR(s, r == c ? 1.0 : 0.0, 1e-5) << r << "," << c;
    }
  }
}

TEST(GaussJordanSolve, SingularMatrixGivesStatusZero) {
  const double rows[] = {2, 4, 1, 2};
  NormalMatrix a = MatrixOf(2, rows);
  NormalVector b;
  EXPECT_EQ(GaussJordanSolve(a, 2, b), 0);
  NormalMatrix zero;
  EXPECT_EQ(GaussJordanSolve(zero, 3, b), 0);
}

struct PivotCase {
  const char* name;
  double rows[9];
  int usedColumn;  // 0: none
  std::int32_t row, col;
};

TEST(FindPivot, FirstOfEqualMagnitudesWinsByRowThenColumn) {
  const PivotCase cases[] = {
      // Equal |values| in rows 1 and 2: the lower row number.
      {"lower row", {0, -5, 0, 5, 0, 0, 0, 0, 1}, 0, 1, 2},
      // Equal |values| within one row: the lower column number.
      {"lower column", {-3, 3, 0, 0, 1, 0, 0, 0, 1}, 0, 1, 1},
      // A strictly larger value later on replaces the choice.
      {"strictly larger", {3, 0, 0, 0, 1, 0, 0, 0, -3.5}, 0, 3, 3},
      // Used columns (and rows of the same number) are skipped.
      {"used column", {9, 9, 0, 9, 1, 2, 0, 4, 1}, 1, 3, 2},
  };
  for (const PivotCase& pc : cases) {
    const NormalMatrix a = MatrixOf(3, pc.rows);
    Array1<std::int32_t, 6> used;
    if (pc.usedColumn != 0) used[pc.usedColumn] = 1;
    std::int32_t row = 0, col = 0;
    ASSERT_EQ(FindPivot(a, 3, used, row, col), 1) << pc.name;
    EXPECT_EQ(row, pc.row) << pc.name;
    EXPECT_EQ(col, pc.col) << pc.name;
  }
}

struct DesignCase {
  std::int32_t system;
  Real expected[6];
};

TEST(DesignRow, FollowsTheQuadraticFormOfEachSystem) {
  // h k l = 1 2 -3
  const DesignCase cases[] = {
      {kCubic, {14, 0, 0, 0, 0, 0}},      {kTetragonal, {5, 9, 0, 0, 0, 0}},
      {kHexagonal, {7, 9, 0, 0, 0, 0}},   {kOrthorhombic, {1, 4, 9, 0, 0, 0}},
      {kMonoclinic, {1, 4, 9, -3, 0, 0}}, {kTriclinic, {1, 4, 9, -3, 2, -6}},
  };
  for (const DesignCase& dc : cases) {
    NormalVector x;
    DesignRow(dc.system, 1, 2, -3, x);
    for (int j = 1; j <= 6; ++j) EXPECT_EQ(x[j], dc.expected[j - 1]) << dc.system << " x" << j;
  }
}

class NormalEquations : public testing::Test {
 protected:
  void Add(Real q, std::int32_t h, std::int32_t k, std::int32_t l, std::int32_t use = 1) {
    LineEntry& e = table.entry[++table.count];
    e.q = q;
    e.h = h;
    e.k = k;
    e.l = l;
    e.useFlag = use;
  }
  LineTable table;
  NormalMatrix m;
  NormalVector v;
};

TEST_F(NormalEquations, CubicNeedsMoreLinesThanParameters) {
  Add(0.02f, 1, 0, 0);
  EXPECT_EQ(BuildNormalEquations(table, kCubic, m, v), 0);
  Add(0.041f, 1, 1, 0);
  ASSERT_EQ(BuildNormalEquations(table, kCubic, m, v), 2);
  // P1 = sum(x Q) / sum(x^2) with x = 1 and 2
  EXPECT_FLOAT_EQ(m[1][1], 5.0f);
  EXPECT_FLOAT_EQ(v[1], 0.02f + 2.0f * 0.041f);
  ASSERT_EQ(GaussJordanSolve(m, 1, v), 1);
  EXPECT_NEAR(v[1], (0.02 + 2.0 * 0.041) / 5.0, 1e-8);
}

TEST_F(NormalEquations, LineWithoutUseFlagChangesNothing) {
  Add(0.01f, 1, 0, 0);
  Add(0.02f, 0, 1, 1);
  Add(0.03f, 1, 1, 1);
  Add(0.05f, 1, 1, 2);
  ASSERT_EQ(BuildNormalEquations(table, kOrthorhombic, m, v), 4);
  const NormalMatrix withoutFlagged = m;
  const NormalVector vWithout = v;
  Add(0.7f, 2, 3, 1, 0);
  ASSERT_EQ(BuildNormalEquations(table, kOrthorhombic, m, v), 4);
  for (int r = 1; r <= 6; ++r) {
    EXPECT_EQ(v[r], vWithout[r]);
    for (int c = 1; c <= 6; ++c) EXPECT_EQ(m[r][c], withoutFlagged[r][c]);
  }
}

TEST_F(NormalEquations, MatrixIsSymmetricAndHoldsTheProducts) {
  Add(0.1f, 1, 2, 1);
  Add(0.2f, 2, 1, -1);
  Add(0.3f, 1, 1, 2);
  Add(0.4f, 3, 0, 1);
  Add(0.5f, 0, 2, 2);
  ASSERT_EQ(BuildNormalEquations(table, kMonoclinic, m, v), 5);
  // x4 = h*l: 1, -2, 2, 3, 0 ; x1 = h^2: 1, 4, 1, 9, 0
  EXPECT_FLOAT_EQ(m[1][4], 1 - 8 + 2 + 27);
  EXPECT_FLOAT_EQ(m[4][1], m[1][4]);
  EXPECT_FLOAT_EQ(m[4][4], 1 + 4 + 4 + 9);
  EXPECT_FLOAT_EQ(v[4], 0.1f - 0.4f + 0.6f + 1.2f);
  for (int r = 1; r <= 4; ++r)
    for (int c = 1; c <= 4; ++c) EXPECT_EQ(m[r][c], m[c][r]);
  for (int c = 5; c <= 6; ++c) EXPECT_EQ(m[1][c], 0.0f);
}

TEST_F(NormalEquations, TetragonalLinesWithoutLAreSingular) {
  Add(0.01f, 1, 0, 0);
  Add(0.02f, 1, 1, 0);
  Add(0.04f, 2, 0, 0);
  ASSERT_EQ(BuildNormalEquations(table, kTetragonal, m, v), 3);
  EXPECT_EQ(m[2][2], 0.0f);
  EXPECT_EQ(GaussJordanSolve(m, 2, v), 0);
}

TEST_F(NormalEquations, HexagonalFitRecoversTheCoefficients) {
  const Real a = 0.02f, c = 0.007f;
  const std::int32_t hkl[][3] = {{1, 0, 0}, {0, 0, 1}, {1, 0, 1}, {1, 1, 0}, {2, 0, 1}, {1, 1, 2}};
  for (const auto& r : hkl) {
    const Real q = a * static_cast<Real>(r[0] * r[0] + r[0] * r[1] + r[1] * r[1]) +
                   c * static_cast<Real>(r[2] * r[2]);
    Add(q, r[0], r[1], r[2]);
  }
  ASSERT_EQ(BuildNormalEquations(table, kHexagonal, m, v), 6);
  ASSERT_EQ(GaussJordanSolve(m, 2, v), 1);
  EXPECT_NEAR(v[1], a, 1e-7);
  EXPECT_NEAR(v[2], c, 1e-7);
}

}  // namespace
}  // namespace dolva
