// Hand-built reduced metrics on the edges of the reduced-form tests: the hand
// over from one branch of equal edges to the next, the exact right angles of
// form 23, the split on |F| in the all-obtuse branch of three different
// edges, the body-centred monoclinic form at any F, the boundary conditions
// applied again after every change, and the edge exchanges that bring a
// body-centred monoclinic cell to its C-centred setting.
#include <gtest/gtest.h>

#include "reduction/conventional_cell.h"
#include "reduction/metric.h"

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

struct ClassifyCase {
  const char* name;
  MetricTensor g;
  std::int32_t type;
  std::int32_t form;
};

class ClassifyEdges : public testing::TestWithParam<ClassifyCase> {};

TEST_P(ClassifyEdges, FirstTestThatHoldsGivesTheForm) {
  const ClassifyCase& c = GetParam();
  const LatticeCharacter lc = ClassifyLattice(c.g, c.type, kReductionTolerance);
  EXPECT_EQ(lc.form, c.form);
  EXPECT_EQ(lc.latticeClass, LatticeClassOfForm(c.form));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ClassifyEdges,
    testing::Values(
        // Three equal edges, no form of that branch: D = E gives form 10.
        ClassifyCase{"EqualEdgesHandOverToTwoEqual", Metric(10, 10, 10.04f, 1, 1.02f, 3), 1, 10},
        // No test of any branch holds: triclinic, form 31.
        ClassifyCase{"EqualEdgesHandOverToTriclinic", Metric(10, 10, 10, 1, 2, 3), 1, 31},
        ClassifyCase{"TwoExactRightAngles", Metric(10, 20, 20, -3, 0, 0), 2, 23},
        // |E| + |F| within the tolerance but not zero: not form 23.
        ClassifyCase{"NearlyRightAnglesAreNotForm23", Metric(10, 20, 20, -3, -0.01f, -0.02f), 2,
                     25},
        ClassifyCase{"SmallFIsARightAngle", Metric(10, 20, 30, 0, 0, -0.04f), 2, 32},
        ClassifyCase{"FBeyondTheTolerance", Metric(10, 20, 30, 0, 0, -0.06f), 2, 34},
        // D = -(B - |F|)/2, E = -(A - |F|)/2 with |F| far from 0.
        ClassifyCase{"BodyCentredMonoclinicAtAnyF", Metric(10, 20, 30, -8.5f, -3.5f, -3), 2, 43}),
    [](const testing::TestParamInfo<ClassifyCase>& info) { return info.param.name; });

TEST(BoundaryConditionsAgain, EveryChangeStartsTheChecksAgain) {
  // A = B: D and E exchanged; then E = A/2 with F > 2D: D := F - D.
  MetricTensor g = Metric(10, 10, 20, 5, 1, 4);
  std::int32_t type = kAllAcute;
  ApplyBoundaryConditions(g, kReductionTolerance, type);
  EXPECT_EQ(g.D(), 3.0f);
  EXPECT_EQ(g.E(), 5.0f);
  EXPECT_EQ(g.F(), 4.0f);
  EXPECT_EQ(type, kAllAcute);
}

struct ResetCase {
  const char* name;
  MetricTensor in;
  MetricTensor out;
};

class ResetCentred : public testing::TestWithParam<ResetCase> {};

TEST_P(ResetCentred, LargestProductToBetaLongerEdgeToAThenCCentred) {
  const ResetCase& c = GetParam();
  for (const std::int32_t form : {17, 27, 43}) {
    MetricTensor g = c.in;
    ResetCentredMonoclinic(form, g);
    for (std::size_t k = 0; k < 3; ++k) {
      EXPECT_EQ(g.pair[k].edge2, c.out.pair[k].edge2) << "form " << form << " edge " << k;
      EXPECT_EQ(g.pair[k].product, c.out.pair[k].product) << "form " << form << " product " << k;
    }
  }
  MetricTensor other = c.in;
  ResetCentredMonoclinic(28, other);
  for (std::size_t k = 0; k < 3; ++k) {
    EXPECT_EQ(other.pair[k].edge2, c.in.pair[k].edge2);
    EXPECT_EQ(other.pair[k].product, c.in.pair[k].product);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ResetCentred,
    testing::Values(
        // |D| <= |E| < |F|: b and c exchanged, then a and c; a' = a - c.
        ResetCase{"FLargest", Metric(4, 9, 16, 1, 2, 3), Metric(7, 16, 4, 2, -1, -1)},
        // |D| largest: a and b exchanged, then a and c.
        ResetCase{"DLargest", Metric(4, 9, 16, 3, 2, 1), Metric(19, 4, 9, 1, -6, 1)},
        // |D| = |F| > |E|: no exchange of the products, a and c exchanged.
        ResetCase{"DEqualsF", Metric(4, 9, 16, 3, 2, -3), Metric(16, 9, 4, -3, -2, 6)},
        // |E| largest, A > C, E < 0: a' = -a - c.
        ResetCase{"ELargestNegative", Metric(25, 9, 4, 1, -3, 2), Metric(23, 9, 4, 1, -1, -3)}),
    [](const testing::TestParamInfo<ResetCase>& info) { return info.param.name; });

}  // namespace
}  // namespace dolva
