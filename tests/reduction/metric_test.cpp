// Metric operations of the cell reduction: change of basis, normalisation of
// the signs, sorting, the reduction and boundary conditions, cell and volume,
// and the search for a reduced cell.
#include "reduction/metric.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "reduction/conventional_cell.h"

namespace dolva {
namespace {

MetricTensor Metric(Real a, Real b, Real c, Real d, Real e, Real f) {
  MetricTensor g;
  g.A() = a;
  g.B() = b;
  g.C() = c;
  g.D() = d;
  g.E() = e;
  g.F() = f;
  return g;
}

// The metric of three edge vectors given in Cartesian coordinates.
MetricTensor MetricOfVectors(const double (&a)[3], const double (&b)[3], const double (&c)[3]) {
  auto dot = [](const double(&x)[3], const double(&y)[3]) {
    return static_cast<Real>(x[0] * y[0] + x[1] * y[1] + x[2] * y[2]);
  };
  return Metric(dot(a, a), dot(b, b), dot(c, c), dot(b, c), dot(a, c), dot(a, b));
}

void ExpectMetric(const MetricTensor& g, const MetricTensor& want, double tol = 1e-4) {
  for (std::size_t k = 0; k < 3; ++k) {
    EXPECT_NEAR(g.pair[k].edge2, want.pair[k].edge2, tol) << "squared edge " << k + 1;
    EXPECT_NEAR(g.pair[k].product, want.pair[k].product, tol) << "scalar product " << k + 1;
  }
}

std::int32_t CountLines(const std::string& text, const std::string& line) {
  std::int32_t n = 0;
  for (std::size_t pos = text.find(line); pos != std::string::npos; pos = text.find(line, pos + 1))
    ++n;
  return n;
}

TEST(TransformMetric, NewEdgesAreRowsOfTheMatrix) {
  // a' = a + b, b' = b, c' = a + c.
  const MetricTensor g = Metric(4, 9, 16, 1, 2, 3);
  MetricTensor t;
  TransformMetric(g, t, {{{1, 1, 0}, {0, 1, 0}, {1, 0, 1}}});
  // A' = A + B + 2F, C' = A + C + 2E, D' = b.(a + c) = F + D,
  // E' = (a + b).(a + c) = A + E + F + D, F' = (a + b).b = F + B.
  ExpectMetric(t, Metric(19, 9, 24, 4, 10, 12));
}

TEST(TransformMetric, InPlaceGivesTheSameResult) {
  MetricTensor g = Metric(4, 9, 16, 1, 2, 3);
  const IntMatrix3 m = {{{0, 1, 0}, {2, 1, 1}, {-1, 0, 3}}};
  MetricTensor t;
  TransformMetric(g, t, m);
  TransformMetric(g, g, m);
  ExpectMetric(g, t, 0);
}

struct NormaliseCase {
  const char* name;
  MetricTensor in;
  Real d, e, f;
  std::int32_t type;
};

class Normalise : public testing::TestWithParam<NormaliseCase> {};

TEST_P(Normalise, SignsAndType) {
  const NormaliseCase& c = GetParam();
  MetricTensor g = c.in;
  EXPECT_EQ(NormaliseMetric(g), c.type);
  EXPECT_EQ(g.D(), c.d);
  EXPECT_EQ(g.E(), c.e);
  EXPECT_EQ(g.F(), c.f);
  EXPECT_EQ(g.A(), c.in.A());
  EXPECT_EQ(g.B(), c.in.B());
  EXPECT_EQ(g.C(), c.in.C());
  EXPECT_FALSE(std::signbit(g.D()) && g.D() == 0) << "no negative zero";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Normalise,
    testing::Values(
        NormaliseCase{"AllAcute", Metric(10, 20, 30, 1, 2, 3), 1, 2, 3, 1},
        NormaliseCase{"NoneAcute", Metric(10, 20, 30, -1, -2, -3), -1, -2, -3, 2},
        NormaliseCase{"TwoObtuseOneAcute", Metric(10, 20, 30, -1, 2, -3), 1, 2, 3, 1},
        NormaliseCase{"OneObtuseTwoAcute", Metric(10, 20, 30, 1, -2, 3), -1, -2, -3, 2},
        NormaliseCase{"OneRightAngle", Metric(10, 20, 30, 0, 2, 3), 0, -2, -3, 2},
        // cos(alpha) = 0.005 / 100 = 0.00005: a right angle.
        NormaliseCase{"CosineBelowLimit", Metric(10, 100, 100, 0.005f, 2, 3), 0, -2, -3, 2},
        // cos(alpha) = 0.0005 but the product is below 0.001.
        NormaliseCase{"TinyProduct", Metric(10, 1, 1, 0.0005f, 2, 3), 0, -2, -3, 2},
        // cos(alpha) = 0.02 / 100 = 0.0002: kept.
        NormaliseCase{"CosineAboveLimit", Metric(10, 100, 100, 0.02f, 2, 3), 0.02f, 2, 3, 1},
        NormaliseCase{"ThreeRightAngles", Metric(10, 20, 30, 0, 0, 0), 0, 0, 0, 2},
        // The products of a vanishing edge vanish with it; no NaN.
        NormaliseCase{"ZeroEdge", Metric(0, 20, 30, 1, -0.5f, 0.5f), -1, 0, 0, 2}),
    [](const testing::TestParamInfo<NormaliseCase>& info) { return info.param.name; });

TEST(SortMetric, AscendingAndStable) {
  MetricTensor g = Metric(9, 4, 9, 1, 2, 3);
  SortMetric(g);
  ExpectMetric(g, Metric(4, 9, 9, 2, 1, 3), 0);
  MetricTensor h = Metric(30, 20, 10, 1, 2, 3);
  SortMetric(h);
  ExpectMetric(h, Metric(10, 20, 30, 3, 2, 1), 0);
}

struct ReducedCase {
  const char* name;
  MetricTensor g;
  std::int32_t type;
  bool reduced;
};

class ReductionConditions : public testing::TestWithParam<ReducedCase> {};

TEST_P(ReductionConditions, WithinTheTolerance) {
  const ReducedCase& c = GetParam();
  EXPECT_EQ(IsReducedMetric(c.g, 0.05f, c.type), c.reduced);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ReductionConditions,
    testing::Values(ReducedCase{"DAtHalfB", Metric(10, 12, 20, 6.04f, 1, 1), 1, true},
                    ReducedCase{"DBeyondHalfB", Metric(10, 12, 20, 6.06f, 1, 1), 1, false},
                    ReducedCase{"EBeyondHalfA", Metric(10, 12, 20, 1, -5.06f, -1), 2, false},
                    ReducedCase{"FBeyondHalfA", Metric(10, 12, 20, 1, 1, 5.06f), 1, false},
                    ReducedCase{"SumTooLargeType2", Metric(10, 12, 20, -5, -4, -2.06f), 2, false},
                    ReducedCase{"SumNotTestedType1", Metric(10, 12, 20, 5, 4, 2.06f), 1, true},
                    ReducedCase{"SumAtLimitType2", Metric(10, 12, 20, -5, -4, -2.04f), 2, true}),
    [](const testing::TestParamInfo<ReducedCase>& info) { return info.param.name; });

struct BoundaryCase {
  const char* name;
  MetricTensor in;
  std::int32_t typeIn;
  MetricTensor out;
  std::int32_t typeOut;
};

class BoundaryConditions : public testing::TestWithParam<BoundaryCase> {};

TEST_P(BoundaryConditions, AppliedUntilNoneHolds) {
  const BoundaryCase& c = GetParam();
  MetricTensor g = c.in;
  std::int32_t type = c.typeIn;
  ApplyBoundaryConditions(g, 0.05f, type);
  ExpectMetric(g, c.out);
  EXPECT_EQ(type, c.typeOut);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BoundaryConditions,
    testing::Values(
        // A = B: |D| <= |E|.
        BoundaryCase{"EqualABExchangesDE", Metric(10, 10, 20, 3, 1, 2), 1,
                     Metric(10, 10, 20, 1, 3, 2), 1},
        // B = C: |E| <= |F|.
        BoundaryCase{"EqualBCExchangesEF", Metric(10, 20, 20, -2, -3, -1), 2,
                     Metric(10, 20, 20, -2, -1, -3), 2},
        // D = B/2 (type 1): F <= 2E, by E := F - E.
        BoundaryCase{"DAtHalfB", Metric(10, 12, 20, 6, 1, 4), 1, Metric(10, 12, 20, 6, 3, 4), 1},
        // E = A/2 (type 1): F <= 2D, by D := F - D.
        BoundaryCase{"EAtHalfA", Metric(10, 12, 20, 1, 5, 4), 1, Metric(10, 12, 20, 3, 5, 4), 1},
        // F = A/2 (type 1): E <= 2D, by D := E - D.
        BoundaryCase{"FAtHalfA", Metric(10, 12, 20, 1, 4, 5), 1, Metric(10, 12, 20, 3, 4, 5), 1},
        // |D| = B/2 (type 2) with F not zero: the cell becomes type 1.
        BoundaryCase{"DAtMinusHalfB", Metric(10, 12, 20, -6, -1, -2), 2,
                     Metric(10, 12, 20, 6, 3, 2), 1},
        BoundaryCase{"EAtMinusHalfA", Metric(10, 12, 20, -1, -5, -2), 2,
                     Metric(10, 12, 20, 3, 5, 2), 1},
        BoundaryCase{"FAtMinusHalfA", Metric(10, 12, 20, -1, -2, -5), 2,
                     Metric(10, 12, 20, 3, 2, 5), 1},
        // |D| + |E| + |F| = (A + B)/2 with A > 2|E| + |F|.
        BoundaryCase{"SumAtHalfAPlusB", Metric(10, 12, 20, -8, -1, -2), 2,
                     Metric(10, 12, 20, -2, -7, -2), 2},
        BoundaryCase{"Interior", Metric(10, 12, 20, -1, -2, -3), 2, Metric(10, 12, 20, -1, -2, -3),
                     2}),
    [](const testing::TestParamInfo<BoundaryCase>& info) { return info.param.name; });

struct CellCase {
  const char* name;
  MetricTensor g;
  std::int32_t latticeClass;
  Real a, b, c, alpha, beta, gamma;
};

class MetricCell : public testing::TestWithParam<CellCase> {};

TEST_P(MetricCell, EdgesAnglesAndRelabelling) {
  const CellCase& k = GetParam();
  Real a, b, c, alpha, beta, gamma;
  MetricToCell(k.g, a, b, c, alpha, beta, gamma, k.latticeClass);
  EXPECT_NEAR(a, k.a, 1e-5);
  EXPECT_NEAR(b, k.b, 1e-5);
  EXPECT_NEAR(c, k.c, 1e-5);
  EXPECT_NEAR(alpha, k.alpha, 1e-3);
  EXPECT_NEAR(beta, k.beta, 1e-3);
  EXPECT_NEAR(gamma, k.gamma, 1e-3);
  // A right angle is exactly 90, as the relabelling compares it.
  if (k.alpha == 90.0f) {
    EXPECT_EQ(alpha, 90.0f);
  }
  if (k.beta == 90.0f) {
    EXPECT_EQ(beta, 90.0f);
  }
  if (k.gamma == 90.0f) {
    EXPECT_EQ(gamma, 90.0f);
  }
}

// cos 120 = -0.5; cos(acos(-0.4)) in degrees is 113.578178.
INSTANTIATE_TEST_SUITE_P(
    Cases, MetricCell,
    testing::Values(
        CellCase{"Orthogonal", Metric(16, 25, 36, 0, 0, 0), 0, 4, 5, 6, 90, 90, 90},
        // cos = 0.0019 / 20 < 0.0001.
        CellCase{"NearlyRight", Metric(16, 25, 16, 0.0019f, 0, 0), 0, 4, 5, 4, 90, 90, 90},
        CellCase{"Obtuse", Metric(16, 25, 36, -12, 0, 0), 0, 4, 5, 6, 113.578178f, 90, 90},
        CellCase{"Acute", Metric(16, 25, 36, 0, 0, 8), 0, 4, 5, 6, 90, 90, 66.421822f},
        CellCase{"HexagonalAlpha", Metric(64, 25, 25, -12.5f, 0, 0), kHexagonalP, 5, 5, 8, 90, 90,
                 120},
        CellCase{"HexagonalBeta", Metric(25, 64, 25, 0, -12.5f, 0), kHexagonalP, 5, 5, 8, 90, 90,
                 120},
        CellCase{"HexagonalGamma", Metric(25, 25, 64, 0, 0, -12.5f), kHexagonalP, 5, 5, 8, 90, 90,
                 120},
        CellCase{"MonoclinicCAlpha", Metric(16, 25, 36, -12, 0, 0), kMonoclinicC, 5, 4, 6, 90,
                 113.578178f, 90},
        CellCase{"MonoclinicPGamma", Metric(16, 25, 36, 0, 0, -8), kMonoclinicP, 4, 6, 5, 90,
                 113.578178f, 90},
        CellCase{"MonoclinicBeta", Metric(16, 25, 36, 0, -9.6f, 0), kMonoclinicP, 4, 5, 6, 90,
                 113.578178f, 90},
        CellCase{"OtherClassKept", Metric(16, 25, 36, -12, 0, 0), kOrthorhombicC, 4, 5, 6,
                 113.578178f, 90, 90},
        // |cos| > 1: parallel edges, no NaN.
        CellCase{"Degenerate", Metric(1, 1, 1, -1.5f, 1.5f, 0), 0, 1, 1, 1, 180, 0, 90}),
    [](const testing::TestParamInfo<CellCase>& info) { return info.param.name; });

TEST(MetricVolume, FromTheDeterminantAndZeroWhenDegenerate) {
  EXPECT_NEAR(MetricVolume(Metric(9, 16, 25, 0, 0, 0)), 60.0, 1e-4);
  // det = ABC + 2DEF - AD^2 - BE^2 - CF^2 = 2400 - 12 - 10 - 48 - 180 = 2150.
  EXPECT_NEAR(MetricVolume(Metric(10, 12, 20, -1, -2, -3)), std::sqrt(2150.0), 1e-3);
  // Three unit edges at arccos(-0.9) do not close a cell.
  EXPECT_EQ(MetricVolume(Metric(1, 1, 1, -0.9f, -0.9f, -0.9f)), 0.0f);
  EXPECT_EQ(MetricVolume(Metric(0, 16, 25, 0, 0, 0)), 0.0f);
}

class Search : public testing::Test {
 protected:
  // A reduced triclinic cell: a = (5, 0, 0), b = (1, 6, 0), c = (0.5, 1.5, 7).
  const double a_[3] = {5, 0, 0}, b_[3] = {1, 6, 0}, c_[3] = {0.5, 1.5, 7};

  // The lattice with c replaced by c + i a + j b.
  MetricTensor Sheared(int i, int j) const {
    const double c[3] = {c_[0] + i * a_[0] + j * b_[0], c_[1] + i * a_[1] + j * b_[1],
                         c_[2] + i * a_[2] + j * b_[2]};
    MetricTensor g = MetricOfVectors(a_, b_, c);
    NormaliseMetric(g);
    return g;
  }

  MetricTensor Reduced() const {
    MetricTensor g = Sheared(0, 0);
    SortMetric(g);
    return g;
  }

  StringSink longOut_;
  MetricTensor out_;
  std::int32_t type_ = 0;
};

TEST_F(Search, ReducedCellIsKeptWithItsEdgesSorted) {
  const MetricTensor g = Sheared(0, 0);
  ASSERT_EQ(FindReducedMetric(g, out_, 0.05f, type_, longOut_), 1);
  ExpectMetric(out_, Reduced(), 0);
  EXPECT_EQ(type_, kAllAcute);
  EXPECT_EQ(longOut_.Text(), "");
}

TEST_F(Search, ShearsWithinThreeLatticeStepsInOneSweep) {
  for (const auto& [i, j] : {std::pair{-1, 0}, std::pair{2, -3}, std::pair{-3, 3}}) {
    ASSERT_EQ(FindReducedMetric(Sheared(i, j), out_, 0.05f, type_, longOut_), 1) << i << j;
    ExpectMetric(out_, Reduced(), 2e-3);
  }
  EXPECT_EQ(longOut_.Text(), "");
}

TEST_F(Search, SpaceDiagonalStepReachesAFurtherShear) {
  // c - 2a + 4b: no matrix of the first sweep reduces it; one space-diagonal
  // step brings it within reach.
  MetricTensor ignored;
  std::int32_t t;
  ASSERT_FALSE(SweepForReducedMetric(Sheared(-2, 4), ignored, 0.05f, t));
  ASSERT_EQ(FindReducedMetric(Sheared(-2, 4), out_, 0.05f, type_, longOut_), 1);
  EXPECT_EQ(longOut_.Text(), " SPACE DIAGONAL TEST ");
  EXPECT_TRUE(IsReducedMetric(out_, 0.05f, type_));
  EXPECT_NEAR(MetricVolume(out_), MetricVolume(Reduced()), 1e-2);
}

TEST_F(Search, GivesUpAfterTheLastSpaceDiagonalSweep) {
  const MetricTensor g = Sheared(-1, -4);
  ASSERT_EQ(FindReducedMetric(g, out_, 0.05f, type_, longOut_), 0);
  longOut_.Finish();
  EXPECT_EQ(CountLines(longOut_.Text(), " SPACE DIAGONAL TEST \n"), kMaxSpaceDiagonalSweeps);
  EXPECT_EQ(longOut_.Text().size(), 22u * kMaxSpaceDiagonalSweeps);
  // The lattice is returned as given.
  ExpectMetric(out_, g, 0);
  EXPECT_EQ(type_, NormaliseMetric(out_));
}

}  // namespace
}  // namespace dolva
