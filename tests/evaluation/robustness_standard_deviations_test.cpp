// Standard deviations of degenerate fits: an exact fit (no scatter) gives
// deviations of 0 even for a cell whose edge is so long that the propagated
// variance overflows, never a NaN.
#include <gtest/gtest.h>

#include <cmath>

#include "evaluation/form_and_cell.h"
#include "evaluation/standard_deviations.h"

namespace dolva {
namespace {

constexpr Real kLambda = 1.5405981f;

struct ExactFitCase {
  const char* name;
  std::int32_t system;
  Real p1, p2;  // coefficients of the form (P2: the l^2 one)
};

class ExactFitOfAHugeCell : public testing::TestWithParam<ExactFitCase> {};

TEST_P(ExactFitOfAHugeCell, GivesZeroDeviations) {
  const ExactFitCase& c = GetParam();
  Array1<Real, 6> p;
  p[1] = c.p1;
  p[2] = c.p2;
  CellParameters radians;
  ASSERT_EQ(FormToCell(p, kLambda, c.system, 25.0f, 2000.0f, radians), 1);
  ASSERT_GT(radians.a, 1e17f);  // a^3 / 2 overflows a 32-bit real
  Jacobian jac;
  CellJacobian(c.system, radians, jac);
  ASSERT_TRUE(std::isinf(jac[1][1]));
  const std::int32_t n = ParameterCount(c.system);
  NormalMatrix inverse;
  for (int i = 1; i <= 6; ++i) inverse[i].fill(0.0f);
  for (int i = 1; i <= n; ++i) inverse[i][i] = 0.0004f;
  CellSigmas sigma;
  CellParameters cell;
  // As many single-indexed lines as parameters: S = 0, no scatter.
  CellStandardDeviations(n, n, 0.0f, kLambda, inverse, jac, c.system, radians, sigma, cell);
  for (Real v : {sigma.a, sigma.b, sigma.c, sigma.alpha, sigma.beta, sigma.gamma})
    EXPECT_EQ(v, 0.0f);
}

INSTANTIATE_TEST_SUITE_P(
    Systems, ExactFitOfAHugeCell,
    testing::Values(ExactFitCase{"cubic", kCubic, 6.62032e-36f, 0.0f},
                    ExactFitCase{"tetragonal", kTetragonal, 6.62032e-36f, 0.01f},
                    ExactFitCase{"hexagonal", kHexagonal, 6.62032e-36f, 0.01f}),
    [](const testing::TestParamInfo<ExactFitCase>& info) { return info.param.name; });

}  // namespace
}  // namespace dolva
