#include "trials/indexing_test.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "trials/indexing_walks.h"
#include "trials/trial_fixture.h"

namespace dolva {
namespace {

using trial_fixture::MakeTrialJob;
using trial_fixture::SetScaledLines;
using trial_fixture::SetTestLines;
using trial_fixture::SetTolerances;

// A coefficient whose scaled value is s both with rounding and with
// truncation (0.01f itself truncates to 999).
Real Exact(std::int32_t s) { return static_cast<Real>((s + (s >= 0 ? 0.4 : -0.4)) / 100000.0); }

// ---- Cubic walk ------------------------------------------------------------

std::vector<std::int32_t> CubicSums(std::int32_t na) {
  std::vector<std::int32_t> sums;
  ForEachCubicSum(na, [&](std::int32_t n) { sums.push_back(n); });
  return sums;
}

TEST(CubicWalk, VisitsSumsRowByRow) {
  // (1,0,0) (2,0,0) (1,1,0) (2,1,0) (1,1,1)
  EXPECT_EQ(CubicSums(5), (std::vector<std::int32_t>{1, 4, 2, 5, 3}));
  // 9 twice: (3,0,0) and (2,2,1)
  EXPECT_EQ(CubicSums(9), (std::vector<std::int32_t>{1, 4, 9, 2, 5, 8, 3, 6, 9}));
  EXPECT_TRUE(CubicSums(0).empty());
}

TEST(CubicWalk, OnlySumsOfThreeSquares) {
  for (std::int32_t n : CubicSums(200)) {
    EXPECT_NE(n % 8, 7) << n;  // 7, 15, 23, ... never occur
    EXPECT_LE(n, 200);
  }
}

// ---- Window edges of the integer tests ---------------------------------------

enum class Test { kCubic, kTetragonal, kHexagonal, kOrthorhombic, kMonoclinic };

struct EdgeCase {
  const char* what;
  Test test;
  std::int32_t a, b, c, d;  // scaled coefficients (tetragonal/hexagonal: A, C in a, c)
  std::int32_t probe;       // the only line; it sets the limit
  std::int32_t k;           // expected K
};

std::int32_t RunEdge(const EdgeCase& e) {
  JobState job = MakeTrialJob({});
  SetTolerances(job, 0.0002f, 0.0004f, 0.05f);  // 20, 40, 5000 scaled
  SetScaledLines(job, {e.probe});
  switch (e.test) {
    case Test::kCubic:
      return CountIndexedHighSymmetry(job, kCubic, Exact(e.a), 0);
    case Test::kTetragonal:
      return CountIndexedHighSymmetry(job, kTetragonal, Exact(e.a), Exact(e.c));
    case Test::kHexagonal:
      return CountIndexedHighSymmetry(job, kHexagonal, Exact(e.a), Exact(e.c));
    case Test::kOrthorhombic:
      return CountIndexedOrthorhombic(job, Exact(e.a), Exact(e.b), Exact(e.c));
    case Test::kMonoclinic:
      return CountIndexedMonoclinic(job, Exact(e.a), Exact(e.b), Exact(e.c), Exact(e.d));
  }
  return -1;
}

class IntegerWindow : public ::testing::TestWithParam<EdgeCase> {};

TEST_P(IntegerWindow, MarksExactlyInsideTheWindow) {
  EXPECT_EQ(RunEdge(GetParam()), GetParam().k) << GetParam().what;
}

// Far coefficients (70000) keep the other axes out of the way.
constexpr std::int32_t kFar = 70000;

INSTANTIATE_TEST_SUITE_P(
    Edges, IntegerWindow,
    ::testing::Values(
        EdgeCase{"cubic q=1000, d=+D1", Test::kCubic, 1000, 0, 0, 0, 1020, 1},
        EdgeCase{"cubic q=1000, d=-D1", Test::kCubic, 1000, 0, 0, 0, 980, 1},
        EdgeCase{"cubic q=1000, d=D1+1", Test::kCubic, 1000, 0, 0, 0, 1021, 0},
        EdgeCase{"cubic q=1000, d=-D1-1", Test::kCubic, 1000, 0, 0, 0, 979, 0},
        EdgeCase{"cubic q=4000 below SSQTL takes D1", Test::kCubic, 1000, 0, 0, 0, 4021, 0},
        EdgeCase{"cubic q=5000 at SSQTL takes D2", Test::kCubic, 1000, 0, 0, 0, 5040, 1},
        EdgeCase{"cubic q=5000, -D2", Test::kCubic, 1000, 0, 0, 0, 4960, 1},
        EdgeCase{"cubic q=5000, D2+1", Test::kCubic, 1000, 0, 0, 0, 5041, 0},
        EdgeCase{"cubic 7A is no cubic value", Test::kCubic, 1000, 0, 0, 0, 7000, 0},
        EdgeCase{"tetragonal (1,0,1)=2230 +D1", Test::kTetragonal, 1000, 0, 1230, 0, 2250, 1},
        EdgeCase{"tetragonal (1,0,1) D1+1", Test::kTetragonal, 1000, 0, 1230, 0, 2251, 0},
        EdgeCase{"tetragonal (0,0,2)=4920 -D1", Test::kTetragonal, 1000, 0, 1230, 0, 4900, 1},
        EdgeCase{"tetragonal has no h2+k2=3", Test::kTetragonal, 1000, 0, 1230, 0, 3000, 0},
        EdgeCase{"hexagonal (1,1,0)=3000", Test::kHexagonal, 1000, 0, 1230, 0, 3020, 1},
        EdgeCase{"hexagonal (2,1,0)=7000 at D2", Test::kHexagonal, 1000, 0, 1230, 0, 7040, 1},
        EdgeCase{"orthorhombic (0,0,1) +D1", Test::kOrthorhombic, kFar, kFar, 1230, 0, 1250, 1},
        EdgeCase{"orthorhombic (0,1,1) -D1", Test::kOrthorhombic, kFar, 1000, 1230, 0, 2210, 1},
        EdgeCase{"orthorhombic (1,1,1) D1+1", Test::kOrthorhombic, 500, 1000, 1230, 0, 2751, 0},
        EdgeCase{"orthorhombic (1,1,1) at D1", Test::kOrthorhombic, 500, 1000, 1230, 0, 2750, 1},
        EdgeCase{"orthorhombic q=5000 at SSQTL takes D2", Test::kOrthorhombic, 1250, kFar, kFar, 0,
                 5040, 1},
        EdgeCase{"monoclinic d=D1-1", Test::kMonoclinic, 1000, kFar, kFar, 0, 1019, 1},
        EdgeCase{"monoclinic d=D1 is outside (strict)", Test::kMonoclinic, 1000, kFar, kFar, 0,
                 1020, 0},
        EdgeCase{"monoclinic d=-D1 is outside", Test::kMonoclinic, 1000, kFar, kFar, 0, 980, 0},
        EdgeCase{"monoclinic q=5000 at SSQTL takes D2", Test::kMonoclinic, 1250, kFar, kFar, 0,
                 5039, 1},
        EdgeCase{"monoclinic q=5000, d=D2", Test::kMonoclinic, 1250, kFar, kFar, 0, 5040, 0},
        EdgeCase{"monoclinic (1,0,1) with D", Test::kMonoclinic, 1000, kFar, 2000, 1800, 4800, 1}));

TEST(IntegerTests, ScaledCoefficientsRoundOrTruncate) {
  JobState job = MakeTrialJob({});
  SetScaledLines(job, {1020, 9500});
  // 1000.6 rounds to 1001 (d = 19, indexed) for the high-symmetry test ...
  const auto a = static_cast<Real>(1000.6 / 100000.0);
  EXPECT_EQ(CountIndexedHighSymmetry(job, kCubic, a, 0), 1);
  EXPECT_EQ(CountIndexedOrthorhombic(job, a, Exact(kFar), Exact(kFar)), 1);
  // ... and truncates to 1000 (d = 20, not strictly inside) for the monoclinic one.
  EXPECT_EQ(CountIndexedMonoclinic(job, a, Exact(kFar), Exact(kFar), 0), 0);
}

TEST(IntegerTests, OneValueMarksSeveralLinesAndALineCountsOnce) {
  JobState job = MakeTrialJob({});
  // 1000 and 1010 both lie within D1 of q = 1000; 9000 is reached by (3,0,0)
  // and (2,2,1) but counts once.
  SetScaledLines(job, {1000, 1010, 9000});
  EXPECT_EQ(CountIndexedHighSymmetry(job, kCubic, Exact(1000), 0), 3);
  EXPECT_EQ(CountIndexedOrthorhombic(job, Exact(1000), Exact(1000), Exact(1000)), 3);
}

TEST(IntegerTests, HighSymmetryScanStopsAtTheFirstLineAbove) {
  // Lines out of order: the high-symmetry scan for q = 1000 stops at line 1
  // (3000 lies above the window); the orthorhombic test compares every line.
  JobState job = MakeTrialJob({});
  SetScaledLines(job, {3000, 1000});
  EXPECT_EQ(CountIndexedHighSymmetry(job, kCubic, Exact(1000), 0), 0);
  EXPECT_EQ(CountIndexedOrthorhombic(job, Exact(1000), Exact(kFar), Exact(kFar)), 1);
}

TEST(IntegerTests, MonoclinicWalkGoesOnAboveTheLimit) {
  // A' = 1000, C' = 2000, D' = 1800: (2,0,1) = 9600 lies above the limit
  // 4860, (-2,0,1) = 2400 below it; Hmax = 2 since 2^2 <= NA = 4.
  JobState job = MakeTrialJob({});
  SetScaledLines(job, {2400, 4800});
  EXPECT_EQ(CountIndexedMonoclinic(job, Exact(1000), Exact(kFar), Exact(2000), Exact(1800)), 2);
  // With D negative the roles swap: (2,0,1) = 2400, (-1,0,1) = 4800.
  EXPECT_EQ(CountIndexedMonoclinic(job, Exact(1000), Exact(kFar), Exact(2000), Exact(-1800)), 2);
}

TEST(IntegerTests, NonPositiveScaledCoefficientIndexesNothing) {
  JobState job = MakeTrialJob({});
  SetScaledLines(job, {1000, 2000, 3000});
  const Real tiny = 0.000004f;  // scales to 0
  EXPECT_EQ(CountIndexedHighSymmetry(job, kCubic, tiny, 0), 0);
  EXPECT_EQ(CountIndexedHighSymmetry(job, kCubic, -0.01f, 0), 0);
  EXPECT_EQ(CountIndexedHighSymmetry(job, kTetragonal, Exact(1000), tiny), 0);
  EXPECT_EQ(CountIndexedOrthorhombic(job, Exact(1000), 0.0f, Exact(1000)), 0);
  EXPECT_EQ(CountIndexedMonoclinic(job, Exact(1000), Exact(1000), 0.000009f, 0), 0);
}

// A cubic pattern indexes completely; K never exceeds USE.
TEST(IntegerTests, CubicPatternIndexesEveryLine) {
  JobState job = MakeTrialJob({});
  SetScaledLines(job, {1000, 2000, 3000, 4000, 5000, 6000, 8000, 9000, 10000, 11000});
  EXPECT_EQ(CountIndexedHighSymmetry(job, kCubic, Exact(1000), 0), 10);
  EXPECT_EQ(CountIndexedHighSymmetry(job, kTetragonal, Exact(1000), Exact(1000)), 10);
  EXPECT_EQ(CountIndexedOrthorhombic(job, Exact(1000), Exact(1000), Exact(1000)), 10);
  EXPECT_EQ(CountIndexedMonoclinic(job, Exact(1000), Exact(1000), Exact(1000), 0), 10);
  EXPECT_EQ(CountIndexedHighSymmetry(job, kCubic, Exact(500), 0), 10);
}

// ---- General (triclinic) test ------------------------------------------------

// Dyadic tolerances make the real window edges exact.
constexpr Real kD1 = 0.0009765625f;              // 2^-10
constexpr Real kD2 = 0.001953125f;               // 2^-9
constexpr Real kSsqtl = 0.0625f;                 // 2^-4
constexpr Real kTiny = 0.00000095367431640625f;  // 2^-20

struct RealEdge {
  const char* what;
  Real probe;
  std::int32_t k;
};

TEST(TriclinicTest, WindowEdges) {
  // A11 = 2^-6: q(1,0,0) = 0.015625, q(2,0,0) = 0.0625 = SSQTL.
  const RealEdge cases[] = {
      {"q1 + D1", 0.015625f + kD1, 1},
      {"q1 - D1", 0.015625f - kD1, 1},
      {"q1 + D1 + tiny", 0.015625f + kD1 + kTiny, 0},
      {"q1 + D2 (below SSQTL: D1)", 0.015625f + kD2, 0},
      {"q2 = SSQTL + D2", 0.0625f + kD2, 1},
      {"q2 = SSQTL - D2", 0.0625f - kD2, 1},
      {"q2 + D2 + tiny", 0.0625f + kD2 + 4 * kTiny, 0},
  };
  for (const auto& c : cases) {
    JobState job = MakeTrialJob({});
    SetTestLines(job, {c.probe}, 0);
    SetTolerances(job, kD1, kD2, kSsqtl);
    EXPECT_EQ(CountIndexedTriclinic(job, 0.015625f, 1.0f, 1.0f, 0, 0, 0, 0, 0.3f), c.k) << c.what;
  }
}

// Twelve lines 0.001 h^2 (h = 1..12) of a form with A11 = 0.001.
JobState TwelveLines(std::int32_t use) {
  JobState job = MakeTrialJob({});
  std::vector<Real> lines;
  for (int h = 1; h <= use; ++h) {
    const auto x = static_cast<Real>(h);
    job.obs.sin2Theta[h] = 0.001f * x * x;
  }
  job.par.USE = use;
  job.obs.lineCount = use;
  // Line 11 lies 0.0001 below its value 0.121 (inside D2): the first pass,
  // limited to the observed 0.1209, cannot index it.
  if (use >= 11) job.obs.sin2Theta[11] = 0.121f - 0.0001f;
  return job;
}

std::int32_t CountTwelve(const JobState& job, std::int32_t iq) {
  const Real limit = job.obs.sin2Theta[job.par.USE] + job.par.D1 + job.par.D2;
  return CountIndexedTriclinic(job, 0.001f, 1.0f, 1.0f, 0, 0, 0, iq, limit);
}

TEST(TriclinicTest, FirstPassOverTwoThirdsOfTheLines) {
  // USE = 12: first pass over 11 lines finds 10; 11 - 10 > 12 - IQ for IQ = 12.
  EXPECT_EQ(CountTwelve(TwelveLines(12), 12), 10);
  // IQ = 11: 1 > 1 fails, so the full pass runs and indexes all 12.
  EXPECT_EQ(CountTwelve(TwelveLines(12), 11), 12);
  // USE = 11: one pass only, with sin2theta[USE] + D1 + D2 as its limit.
  EXPECT_EQ(CountTwelve(TwelveLines(11), 11), 11);
}

TEST(TriclinicTest, UnusableFormsIndexNothing) {
  JobState job = TwelveLines(11);
  const Real limit = 0.2f;
  EXPECT_EQ(CountIndexedTriclinic(job, 0.0f, 1.0f, 1.0f, 0, 0, 0, 0, limit), 0);
  EXPECT_EQ(CountIndexedTriclinic(job, 0.001f, -1.0f, 1.0f, 0, 0, 0, 0, limit), 0);
  EXPECT_EQ(CountIndexedTriclinic(job, 1e-30f, 1.0f, 1.0f, 0, 0, 0, 0, limit), 0);
}

// ---- Half-space walk -------------------------------------------------------------

struct Hkl {
  std::int32_t h, k, l;
  bool operator==(const Hkl&) const = default;
};

TEST(NextHalfSpaceHkl, WalksOneOfEachFriedelPair) {
  const std::array<Real, 6> coef = {1.0f, 10.0f, 100.0f, 0.5f, 0.25f, 0.125f};
  const std::vector<Hkl> expected = {{1, 0, 0},  {2, 0, 0},  {0, 1, 0},  {1, 1, 0},  {-1, 1, 0},
                                     {2, 1, 0},  {-2, 1, 0}, {0, 0, 1},  {1, 0, 1},  {-1, 0, 1},
                                     {2, 0, 1},  {-2, 0, 1}, {0, 1, 1},  {1, 1, 1},  {-1, 1, 1},
                                     {2, 1, 1},  {-2, 1, 1}, {0, -1, 1}, {1, -1, 1}, {-1, -1, 1},
                                     {2, -1, 1}, {-2, -1, 1}};
  HalfSpaceWalk walk;
  for (int round = 0; round < 2; ++round) {  // the walk starts again after its end
    std::vector<Hkl> got;
    Real q = 0;
    while (NextHalfSpaceHkl(2.0f, 1.0f, 1.0f, coef, walk, q) && got.size() < 100) {
      got.push_back({walk.h, walk.k, walk.l});
      const auto h = static_cast<Real>(walk.h), k = static_cast<Real>(walk.k),
                 l = static_cast<Real>(walk.l);
      EXPECT_FLOAT_EQ(q, coef[0] * h * h + coef[1] * k * k + coef[2] * l * l + coef[3] * h * k +
                             coef[4] * h * l + coef[5] * k * l)
          << walk.h << walk.k << walk.l;
    }
    EXPECT_EQ(got, expected);
  }
}

// ---- Zone pair walk ------------------------------------------------------------

struct ZoneCase {
  std::int32_t hmax, kmax, smax, mode;
  std::size_t count;
  std::string prefix;  // the pairs written out, or their start
};

TEST(NextZonePair, Sequences) {
  const ZoneCase cases[] = {
      {2, 2, 4, kZoneSigned, 12,
       "(1,0)(2,0)(0,1)(1,1)(-1,1)(2,1)(-2,1)(0,2)(1,2)(-1,2)(2,2)(-2,2)"},
      {2, 2, 2, kZoneSigned, 6, "(1,0)(2,0)(0,1)(1,1)(-1,1)(0,2)"},
      {2, 2, 3, kZoneSigned, 10, "(1,0)(2,0)(0,1)(1,1)(-1,1)(2,1)(-2,1)(0,2)(1,2)(-1,2)"},
      {4, 4, 6, kZoneSigned, 34, "(1,0)(2,0)(3,0)(4,0)(0,1)(1,1)(-1,1)"},
      {5, 5, 6, kZoneSigned, 40, "(1,0)(2,0)(3,0)(4,0)(5,0)(0,1)(1,1)(-1,1)"},
      {4, 4, 6, kZoneUnsigned, 21, "(1,0)(2,0)(3,0)(4,0)(0,1)(1,1)(2,1)(3,1)(4,1)(0,2)"},
      {5, 5, 10, kZoneUnsigned, 35, "(1,0)(2,0)(3,0)(4,0)(5,0)(0,1)"},
  };
  for (const auto& c : cases) {
    ZonePairWalk walk;
    for (int round = 0; round < 2; ++round) {  // a finished walk starts again
      std::string got;
      std::size_t n = 0;
      while (NextZonePair(c.hmax, c.kmax, c.smax, c.mode, walk) && n < 100) {
        ++n;
        got += "(" + std::to_string(walk.h) + "," + std::to_string(walk.k) + ")";
      }
      EXPECT_EQ(walk.h, 0);
      EXPECT_EQ(walk.k, 0);
      EXPECT_EQ(n, c.count) << c.hmax << c.kmax << c.smax << " mode " << c.mode;
      EXPECT_EQ(got.substr(0, c.prefix.size()), c.prefix);
    }
  }
}

// ---- Zone tests -------------------------------------------------------------------

TEST(ZoneTests, FirstLineOutsideZone) {
  // A = 0.01, B = 0.013, D = 0.004: (1,0) 0.01, (0,1) 0.013, (1,1) 0.027,
  // (-1,1) 0.019, (2,0) 0.04.
  JobState job = MakeTrialJob({0.01f, 0.013f, 0.019f, 0.0272f, 0.03f, 0.04f});
  EXPECT_EQ(FirstLineOutsideZone(job, 0.01f, 0.013f, 0.004f, 1), 5);
  EXPECT_EQ(FirstLineOutsideZone(job, 0.01f, 0.013f, 0.004f, 6), 0);
  EXPECT_EQ(FirstLineOutsideZone(job, 0.01f, 0.013f, 0.004f, 7), 0);  // beyond USE
  // Without the hk term (-1,1) is gone: line 3 is the first outside.
  EXPECT_EQ(FirstLineOutsideZone(job, 0.01f, 0.013f, 0.0f, 1), 3);
  // The rectangular zone starts at line 3 and has no hk term: 0.023 is (1,1).
  EXPECT_EQ(FirstLineOutsideRectangularZone(job, 0.01f, 0.013f), 3);
  JobState rect = MakeTrialJob({0.5f, 0.6f, 0.023f, 0.25f, 0.062f});
  // (5,0) = 0.25 is still in the walk (hmax 5), (1,2) = 0.062.
  EXPECT_EQ(FirstLineOutsideRectangularZone(rect, 0.01f, 0.013f), 0);
}

TEST(ZoneTests, ValueAtSsqtlStillTakesD1) {
  // A = 2^-6: (2,0) = 0.0625 = SSQTL.  The zone tests switch to D2 only above.
  const RealEdge cases[] = {
      {"SSQTL + D1", 0.0625f + kD1, 0},
      {"SSQTL + D1 + tiny", 0.0625f + kD1 + kTiny, 1},
      {"(3,0) above SSQTL, + D2", 0.140625f + kD2, 0},
      {"(3,0) + D2 + tiny", 0.140625f + kD2 + 2 * kTiny, 1},
  };
  for (const auto& c : cases) {
    JobState job = MakeTrialJob({});
    SetTestLines(job, {0.9f, 0.9f, c.probe}, 0);
    SetTolerances(job, kD1, kD2, kSsqtl);
    EXPECT_EQ(FirstLineOutsideZone(job, 0.015625f, 1.0f, 0.0f, 3) == 3, c.k == 1) << c.what;
    EXPECT_EQ(FirstLineOutsideRectangularZone(job, 0.015625f, 1.0f) == 3, c.k == 1) << c.what;
  }
}

}  // namespace
}  // namespace dolva
