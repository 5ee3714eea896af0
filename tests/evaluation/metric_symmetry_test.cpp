#include "evaluation/metric_symmetry.h"

#include <gtest/gtest.h>

#include <cmath>

namespace dolva {
namespace {

struct SymmetryCase {
  Real p1, p2, p3;
  std::int32_t system;
  Real newP1, newP2;
};

TEST(HigherMetricSymmetry, FirstRelationThatHoldsDecides) {
  const SymmetryCase cases[] = {
      {0.0200f, 0.0201f, 0.0199f, kCubic, (0.0200f + 0.0201f + 0.0199f) / 3.0f, 0.0f},
      {0.0200f, 0.0201f, 0.0500f, kTetragonal, (0.0200f + 0.0201f) / 2.0f, 0.0500f},
      {0.0200f, 0.0500f, 0.0201f, kTetragonal, (0.0200f + 0.0201f) / 2.0f, 0.0500f},
      {0.0500f, 0.0200f, 0.0201f, kTetragonal, (0.0200f + 0.0201f) / 2.0f, 0.0500f},
      // P1 = 3 P2: the new P1 is four times the mean of P2 and P1 / 3.
      {0.0300f, 0.0100f, 0.0470f, kHexagonal, (0.0300f + 3.0f * 0.0100f) * (4.0f / 6.0f), 0.0470f},
      {0.0100f, 0.0301f, 0.0470f, kHexagonal, (3.0f * 0.0100f + 0.0301f) * (4.0f / 6.0f), 0.0470f},
      {0.0300f, 0.0470f, 0.0100f, kHexagonal, (0.0300f + 3.0f * 0.0100f) * (4.0f / 6.0f), 0.0470f},
      {0.0100f, 0.0470f, 0.0300f, kHexagonal, (3.0f * 0.0100f + 0.0300f) * (4.0f / 6.0f), 0.0470f},
      {0.0470f, 0.0300f, 0.0100f, kHexagonal, (0.0300f + 3.0f * 0.0100f) * (4.0f / 6.0f), 0.0470f},
      {0.0470f, 0.0100f, 0.0300f, kHexagonal, (0.0300f + 3.0f * 0.0100f) * (4.0f / 6.0f), 0.0470f},
      // Equal within 0.00015 and also P2 = 3 P1 within it: equality is tested first.
      {0.0001f, 0.0002f, 0.00024f, kCubic, (0.0001f + 0.0002f + 0.00024f) / 3.0f, 0.0f},
  };
  for (const SymmetryCase& c : cases) {
    Array1<Real, 6> p;
    p[1] = c.p1;
    p[2] = c.p2;
    p[3] = c.p3;
    p[4] = 0.5f;
    EXPECT_EQ(HigherMetricSymmetry(p), c.system) << c.p1 << " " << c.p2 << " " << c.p3;
    EXPECT_FLOAT_EQ(p[1], c.newP1);
    EXPECT_FLOAT_EQ(p[2], c.newP2);
    EXPECT_EQ(p[3], 0.0f);
    EXPECT_EQ(p[4], 0.5f);
  }
}

TEST(HigherMetricSymmetry, OrthohexagonalCellKeepsItsEdge) {
  // a = 4.9 A, b = a sqrt(3), c = 5.4 A: the hexagonal cell is a = 4.9 A, c = 5.4 A.
  const Real lambda = 1.5405981f;
  const Real a = 4.9f, c = 5.4f;
  Array1<Real, 6> p;
  p[1] = lambda * lambda / (4.0f * a * a);
  p[2] = lambda * lambda / (4.0f * 3.0f * a * a);
  p[3] = lambda * lambda / (4.0f * c * c);
  ASSERT_EQ(HigherMetricSymmetry(p), kHexagonal);
  EXPECT_NEAR(lambda / std::sqrt(3.0f * p[1]), a, 1e-4);
  EXPECT_NEAR(lambda / (2.0f * std::sqrt(p[2])), c, 1e-4);
}

TEST(HigherMetricSymmetry, ToleranceIsInclusiveAndOrthorhombicStays) {
  Array1<Real, 6> p;
  p[1] = 0.0200f;
  p[2] = 0.0230f;
  p[3] = 0.0410f;
  EXPECT_EQ(HigherMetricSymmetry(p), 0);
  EXPECT_EQ(p[1], 0.0200f);
  EXPECT_EQ(p[3], 0.0410f);
  // Exactly representable values 2^-8 apart from 2^-8 + 2^-13: within 0.00015.
  p[1] = 0.00390625f;
  p[2] = 0.00390625f + 0.0001220703125f;
  p[3] = 0.5f;
  EXPECT_EQ(HigherMetricSymmetry(p), kTetragonal);
}

}  // namespace
}  // namespace dolva
