#include "evaluation/calculated_lines.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

namespace dolva {
namespace {

using Hkl = std::array<std::int32_t, 3>;

std::vector<Hkl> Walk(std::int32_t system, IndexLimits limits) {
  Array1<Real, 6> p;
  p.fill(0.01f);
  std::vector<Hkl> out;
  std::int32_t h = 0, k = 0, l = 0;
  Real q = 0;
  while (NextReflection(system, limits, p, h, k, l, q) != 0 && out.size() < 1000)
    out.push_back({h, k, l});
  return out;
}

struct WalkCase {
  const char* name;
  std::int32_t system;
  IndexLimits limits;
  std::vector<Hkl> expected;
};
void PrintTo(const WalkCase& c, std::ostream* os) { *os << c.name; }

class ReflectionWalk : public testing::TestWithParam<WalkCase> {};

TEST_P(ReflectionWalk, VisitsTheReflectionsInOrder) {
  EXPECT_EQ(Walk(GetParam().system, GetParam().limits), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Systems, ReflectionWalk,
    testing::Values(
        WalkCase{"cubic",
                 kCubic,
                 {2, 2, 2},
                 {{1, 0, 0},
                  {2, 0, 0},
                  {1, 1, 0},
                  {2, 1, 0},
                  {2, 2, 0},
                  {1, 1, 1},
                  {2, 1, 1},
                  {2, 2, 1},
                  {2, 2, 2}}},
        WalkCase{"tetragonal",
                 kTetragonal,
                 {2, 2, 1},
                 {{1, 0, 0},
                  {2, 0, 0},
                  {1, 1, 0},
                  {2, 1, 0},
                  {2, 2, 0},
                  {0, 0, 1},
                  {1, 0, 1},
                  {2, 0, 1},
                  {1, 1, 1},
                  {2, 1, 1},
                  {2, 2, 1}}},
        WalkCase{"orthorhombic",
                 kOrthorhombic,
                 {1, 1, 1},
                 {{1, 0, 0}, {0, 1, 0}, {1, 1, 0}, {0, 0, 1}, {1, 0, 1}, {0, 1, 1}, {1, 1, 1}}},
        WalkCase{"monoclinic",
                 kMonoclinic,
                 {2, 1, 1},
                 {{1, 0, 0},
                  {2, 0, 0},
                  {0, 1, 0},
                  {1, 1, 0},
                  {2, 1, 0},
                  {0, 0, 1},
                  {1, 0, 1},
                  {-1, 0, 1},
                  {2, 0, 1},
                  {-2, 0, 1},
                  {0, 1, 1},
                  {1, 1, 1},
                  {-1, 1, 1},
                  {2, 1, 1},
                  {-2, 1, 1}}},
        WalkCase{"triclinic",
                 kTriclinic,
                 {2, 1, 1},
                 {{1, 0, 0},  {2, 0, 0},   {0, 1, 0},  {1, 1, 0},  {-1, 1, 0}, {2, 1, 0},
                  {-2, 1, 0}, {0, 0, 1},   {1, 0, 1},  {-1, 0, 1}, {2, 0, 1},  {-2, 0, 1},
                  {0, 1, 1},  {1, 1, 1},   {-1, 1, 1}, {2, 1, 1},  {-2, 1, 1}, {0, -1, 1},
                  {1, -1, 1}, {-1, -1, 1}, {2, -1, 1}, {-2, -1, 1}}},
        WalkCase{"empty", kOrthorhombic, {0, 0, 0}, {}}),
    [](const testing::TestParamInfo<WalkCase>& info) { return std::string(info.param.name); });

TEST(ReflectionWalk, TriclinicGivesOneOfEachFriedelPair) {
  const std::vector<Hkl> walk = Walk(kTriclinic, {2, 2, 2});
  EXPECT_EQ(walk.size(), (5u * 5u * 5u - 1u) / 2u);
  for (const Hkl& r : walk) {
    for (const Hkl& s : walk) EXPECT_FALSE(r[0] == -s[0] && r[1] == -s[1] && r[2] == -s[2]);
  }
}

TEST(ReflectionWalk, GivesQOfTheForm) {
  Array1<Real, 6> p;
  p[1] = 0.01f;
  p[2] = 0.02f;
  p[3] = 0.03f;
  p[4] = 0.004f;
  std::int32_t h = 0, k = 0, l = 1;  // continue the l = 1 layer of a monoclinic walk
  Real q = 0;
  ASSERT_EQ(NextReflection(kMonoclinic, {2, 1, 1}, p, h, k, l, q), 1);
  ASSERT_EQ(NextReflection(kMonoclinic, {2, 1, 1}, p, h, k, l, q), 1);
  EXPECT_EQ(h, -1);
  EXPECT_FLOAT_EQ(q, 0.01f + 0.03f - 0.004f);
}

TEST(ComputeIndexLimits, LastFittingHAndFirstExceedingL) {
  Array1<Real, 6> p;
  p[1] = 0.01f;
  p[2] = 0.004f;
  p[3] = 0.02f;
  const Real qMax = 0.045f;
  const IndexLimits cubic = ComputeIndexLimits(p, kCubic, qMax);
  EXPECT_EQ(cubic.hMax, 2);  // 4 * 0.01 fits, 9 * 0.01 does not
  EXPECT_EQ(cubic.kMax, 2);
  EXPECT_EQ(cubic.lMax, 2);
  const IndexLimits tetragonal = ComputeIndexLimits(p, kTetragonal, qMax);
  EXPECT_EQ(tetragonal.kMax, 2);
  EXPECT_EQ(tetragonal.lMax, 4);  // 9 * 0.004 fits, 16 * 0.004 is the first beyond
  const IndexLimits ortho = ComputeIndexLimits(p, kOrthorhombic, qMax);
  EXPECT_EQ(ortho.hMax, 2);
  EXPECT_EQ(ortho.kMax, 3);
  EXPECT_EQ(ortho.lMax, 2);  // 0.02 fits, 4 * 0.02 is the first beyond
  p[1] = 0.05f;
  EXPECT_EQ(ComputeIndexLimits(p, kCubic, qMax).hMax, 0);
}

TEST(ComputeIndexLimits, NonPositiveCoefficientGivesNoWalk) {
  Array1<Real, 6> p;
  p[1] = 0.0f;
  p[2] = -0.01f;
  p[3] = 0.01f;
  const IndexLimits lim = ComputeIndexLimits(p, kOrthorhombic, 0.5f);
  EXPECT_EQ(lim.hMax, 0);
  EXPECT_EQ(lim.kMax, 0);
  EXPECT_EQ(lim.lMax, 8);
}

class LineMatching : public testing::Test {
 protected:
  void SetUp() override {
    const Real q[] = {0.0300f, 0.0497f, 0.0600f, 0.0603f};
    obs.lineCount = 4;
    for (int i = 1; i <= 4; ++i) obs.sin2Theta[i] = q[i - 1];
    par.D1 = 0.0002f;
    par.D2 = 0.0004f;
    par.SSQTL = 0.05f;
  }
  ObservedPattern obs;
  ControlParameters par;
};

TEST_F(LineMatching, ToleranceChangesAtSsqtl) {
  Real qObs = 0;
  // 0.0003 from the line at 0.0497: within D2, not within D1.
  EXPECT_EQ(FindObservedMatch(0.05f, obs, par, qObs), 1);  // exactly at SSQTL: D2
  EXPECT_EQ(qObs, 0.0497f);
  EXPECT_EQ(FindObservedMatch(0.0500001f, obs, par, qObs), 1);
  EXPECT_EQ(FindObservedMatch(0.04995f, obs, par, qObs), 0);  // below SSQTL: D1
  EXPECT_EQ(FindObservedMatch(0.0498f, obs, par, qObs), 1);
  EXPECT_EQ(FindObservedMatch(0.0303f, obs, par, qObs), 0);
}

TEST_F(LineMatching, FirstLineWithinToleranceIsTaken) {
  Real qObs = 0;
  ASSERT_EQ(FindObservedMatch(0.0602f, obs, par, qObs), 1);
  EXPECT_EQ(qObs, 0.0600f);
}

TEST(LineTableEntries, InsertKeepsOneEntryPerValue) {
  LineTable t;
  EXPECT_EQ(InsertLine(t, kOrthorhombic, 0.01f, 1, 0, 0), 1);
  EXPECT_EQ(InsertLine(t, kOrthorhombic, 0.02f, 0, 1, 0), 1);
  // The same family again: nothing changes.
  EXPECT_EQ(InsertLine(t, kOrthorhombic, 0.01f, -1, 0, 0), 0);
  EXPECT_EQ(t.count, 2);
  EXPECT_EQ(t.entry[1].useFlag, 1);
  // Another family with exactly the same value: the entry becomes shared.
  EXPECT_EQ(InsertLine(t, kOrthorhombic, 0.01f, 0, 0, 1), 0);
  EXPECT_EQ(t.count, 2);
  EXPECT_EQ(t.entry[1].useFlag, 0);
  EXPECT_EQ(t.entry[1].h, 1);
  EXPECT_EQ(t.entry[2].useFlag, 1);
}

struct EquivalenceCase {
  std::int32_t system;
  Hkl first, second;
  bool same;
};

TEST(LineTableEntries, EquivalenceFollowsTheLaueClassOfTheSystem) {
  const EquivalenceCase cases[] = {
      {kCubic, {3, 0, 0}, {2, 2, 1}, true},          {kCubic, {1, 1, 0}, {1, 0, 0}, false},
      {kTetragonal, {1, 0, 2}, {0, 1, 2}, true},     {kTetragonal, {1, 0, 1}, {0, 0, 1}, false},
      {kHexagonal, {1, 1, 0}, {-1, 2, 0}, true},     {kHexagonal, {1, 1, 0}, {2, 0, 0}, false},
      {kOrthorhombic, {1, -2, 3}, {-1, 2, 3}, true}, {kOrthorhombic, {1, 2, 0}, {2, 1, 0}, false},
      {kMonoclinic, {1, 2, 1}, {-1, -2, -1}, true},  {kMonoclinic, {1, 0, 1}, {-1, 0, 1}, false},
      {kTriclinic, {1, 1, 1}, {-1, -1, -1}, true},   {kTriclinic, {1, 1, 1}, {1, -1, 1}, false},
  };
  for (const EquivalenceCase& c : cases) {
    LineTable t;
    InsertLine(t, c.system, 0.05f, c.first[0], c.first[1], c.first[2]);
    EXPECT_EQ(IsCoincidentLine(t, c.system, 0.05f, c.second[0], c.second[1], c.second[2]), c.same)
        << c.system;
    EXPECT_FALSE(IsCoincidentLine(t, c.system, 0.0500001f, c.first[0], c.first[1], c.first[2]));
    InsertLine(t, c.system, 0.05f, c.second[0], c.second[1], c.second[2]);
    EXPECT_EQ(t.entry[1].useFlag, c.same ? 1 : 0) << c.system;
  }
}

class CubicPass : public testing::Test {
 protected:
  void SetUp() override {
    p[1] = 0.01f;
    par.D1 = 0.0002f;
    par.D2 = 0.0004f;
    par.SSQTL = 0.05f;
  }
  void Observe(std::vector<Real> q) {
    obs.lineCount = static_cast<std::int32_t>(q.size());
    for (int i = 1; i <= obs.lineCount; ++i) obs.sin2Theta[i] = q[static_cast<size_t>(i - 1)];
  }
  void Run(PassMode mode) {
    range = MakePassRange(obs, par);
    RunLinePass(mode, p, kCubic, ComputeIndexLimits(p, kCubic, range.qMax), range, obs, par, table,
                counts);
  }
  Array1<Real, 6> p;
  ObservedPattern obs;
  ControlParameters par;
  PassRange range;
  LineTable table;
  LineCounts counts;
};

TEST_F(CubicPass, CoincidentReflectionIsCountedOnceWhenItIndexesALine) {
  // N = 1, 2, 3, 4, 5, 6, 8, 9 (300 and 221); qMax = 0.0908
  Observe({0.0101f, 0.0201f, 0.0301f, 0.0401f, 0.0501f, 0.0601f, 0.0801f, 0.0901f});
  Run(PassMode::kFinal);
  EXPECT_EQ(table.count, 8);
  // Distinct lines up to qLast: N = 1..6, 8, 9; 300 and 221 count once.
  EXPECT_EQ(counts.calcCountAll, 8);
  EXPECT_EQ(counts.calcCount20, 0);
  for (int i = 1; i <= table.count; ++i) EXPECT_EQ(table.entry[i].useFlag, 1);
  // The final pass stores the calculated values.
  EXPECT_FLOAT_EQ(table.entry[1].q, 0.01f);
}

TEST_F(CubicPass, CoincidentReflectionWithoutMatchIsCountedTwice) {
  Observe({0.0101f, 0.0201f, 0.0301f, 0.0401f, 0.0501f, 0.0601f, 0.0801f, 0.1001f});
  Run(PassMode::kFinal);
  // N = 1..6, 8, 9 (twice), 10
  EXPECT_EQ(counts.calcCountAll, 10);
  EXPECT_EQ(table.count, 8);
}

TEST_F(CubicPass, RefinementPassStoresTheObservedValue) {
  Observe({0.0101f, 0.0201f, 0.0301f});
  Run(PassMode::kRefinement);
  ASSERT_EQ(table.count, 3);
  EXPECT_EQ(table.entry[2].q, 0.0201f);
  EXPECT_EQ(table.entry[2].h, 1);
  EXPECT_EQ(table.entry[2].k, 1);
}

TEST(RefinementPass, LineIndexedByTwoFamiliesIsLeftOutOfTheFit) {
  // Orthorhombic with a = b: 100 and 010 both index the first line.
  Array1<Real, 6> p;
  p[1] = 0.01f;
  p[2] = 0.01f;
  p[3] = 0.03f;
  ObservedPattern obs;
  obs.lineCount = 2;
  obs.sin2Theta[1] = 0.0101f;
  obs.sin2Theta[2] = 0.0301f;
  ControlParameters par;
  const PassRange range = MakePassRange(obs, par);
  LineTable table;
  LineCounts counts;
  RunLinePass(PassMode::kRefinement, p, kOrthorhombic,
              ComputeIndexLimits(p, kOrthorhombic, range.qMax), range, obs, par, table, counts);
  ASSERT_EQ(table.count, 2);
  EXPECT_EQ(table.entry[1].q, 0.0101f);
  EXPECT_EQ(table.entry[1].useFlag, 0);
  EXPECT_EQ(table.entry[2].useFlag, 1);  // 001 only
}

TEST(LinePass, FullTableEndsThePass) {
  // A dense triclinic pattern where every calculated line matches.
  Array1<Real, 6> p;
  p[1] = 0.0011f;
  p[2] = 0.0013f;
  p[3] = 0.0017f;
  p[4] = 0.0001f;
  p[5] = 0.0002f;
  p[6] = 0.0003f;
  ObservedPattern obs;
  obs.lineCount = 100;
  for (int i = 1; i <= 100; ++i) obs.sin2Theta[i] = 0.0006f * static_cast<Real>(i);
  ControlParameters par;
  par.D1 = par.D2 = 0.0003f;
  const PassRange range = MakePassRange(obs, par);
  LineTable table;
  LineCounts counts;
  RunLinePass(PassMode::kFinal, p, kTriclinic, ComputeIndexLimits(p, kTriclinic, range.qMax), range,
              obs, par, table, counts);
  EXPECT_EQ(table.count, kMaxTableLines);
  // The walk stopped there: many reflections below the last line were never counted.
  const IndexLimits limits = ComputeIndexLimits(p, kTriclinic, range.qMax);
  std::int32_t h = 0, k = 0, l = 0, below = 0;
  Real q = 0;
  while (NextReflection(kTriclinic, limits, p, h, k, l, q) != 0) below += q <= range.qLast ? 1 : 0;
  EXPECT_LT(counts.calcCountAll, below);
}

TEST(PassRange, ReferenceValuesNeedTwentyAndThirtyLines) {
  ObservedPattern obs;
  ControlParameters par;
  obs.lineCount = 25;
  for (int i = 1; i <= 25; ++i) obs.sin2Theta[i] = 0.01f * static_cast<Real>(i);
  const PassRange r = MakePassRange(obs, par);
  EXPECT_EQ(r.q20, obs.sin2Theta[20]);
  EXPECT_EQ(r.q30, 0.0f);
  EXPECT_EQ(r.qLast, obs.sin2Theta[25]);
  EXPECT_EQ(r.qMax, obs.sin2Theta[25] + 2.0f * par.D2);
}

}  // namespace
}  // namespace dolva
