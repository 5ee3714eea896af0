#include "trials/monoclinic_zone_test.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "trials/stages.h"
#include "trials/trial_fixture.h"

namespace dolva {
namespace {

using trial_fixture::CapturedOutput;

using trial_fixture::FormLines;

JobState ZoneJob(const std::vector<Real>& lines) {
  JobState job = trial_fixture::JobWithTestLines(lines, kMonoclinic);
  job.par.SELECT = -1;  // as the card leaves it; the zone test does not read it
  job.par.MONO = 135;
  const double beta = 135.0 * 0.0174533;
  job.lim.betaLimit = static_cast<Real>(4.0 * std::cos(beta) * std::cos(beta));
  return job;
}

bool ListHolds(const JobState& job, double larger, double b, double smaller, double d) {
  for (std::int32_t i = 1; i <= job.list.count; ++i) {
    const auto& e = job.list.entry[i];
    if (std::fabs(static_cast<double>(e[1]) - larger) < 2e-6 &&
        std::fabs(static_cast<double>(e[2]) - b) < 2e-6 &&
        std::fabs(static_cast<double>(e[3]) - smaller) < 2e-6 &&
        std::fabs(static_cast<double>(e[4]) - d) < 2e-6)
      return true;
  }
  return false;
}

// ---- Determinants -------------------------------------------------------------

TEST(Det3, RealAndIntegerDeterminants) {
  struct Case {
    IntRow3 r1, r2, r3;
    std::int32_t det;
  };
  const Case cases[] = {
      {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, 1},
      {{0, 1, 0}, {1, 0, 0}, {0, 0, 1}, -1},   // two rows swapped
      {{1, 0, 0}, {4, 0, 0}, {1, 1, 1}, 0},    // (1,0) and (2,0): dependent
      {{1, 0, 0}, {0, 1, 0}, {1, 1, 1}, 1},    // (1,0) (0,1) (1,1)
      {{1, 0, 0}, {0, 1, 0}, {1, 1, -1}, -1},  // (1,0) (0,1) (-1,1)
      {{4, 1, 2}, {4, 1, -2}, {1, 4, 2}, 60},
      {{2, -3, 5}, {7, 1, -4}, {-6, 8, 9}, 509},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(IntDet3(c.r1, c.r2, c.r3), c.det);
    const auto f = [](const IntRow3& r) {
      return RealRow3{static_cast<Real>(r[0]), static_cast<Real>(r[1]), static_cast<Real>(r[2])};
    };
    EXPECT_FLOAT_EQ(Det3(f(c.r1), f(c.r2), f(c.r3)), static_cast<Real>(c.det));
  }
  EXPECT_NEAR(Det3({0.0147f, 1.0f, -1.0f}, {0.0081f, 0.0f, 0.0f}, {0.0103f, 1.0f, 0.0f}), -0.0081f,
              1e-8f);
}

// ---- Zone list ------------------------------------------------------------------

std::string ListText(const MonoclinicZoneList& list) {
  std::string s;
  for (std::int32_t i = 1; i <= list.count; ++i) {
    const MonoclinicZoneEntry& e = list.entry[i];
    s += "(" + std::to_string(static_cast<int>(std::lround(e.larger * 1000.0f))) + "," +
         std::to_string(static_cast<int>(std::lround(e.smaller * 1000.0f))) + "," +
         std::to_string(static_cast<int>(std::lround(e.cross * 1000.0f))) + ")";
  }
  return s;
}

TEST(MonoclinicZoneList, OrderAndDuplicates) {
  MonoclinicZoneList list;
  // (A, C, E) in thousandths; each is stored as (larger, smaller, E).
  struct Step {
    Real a, c, e;
    MonoclinicZoneInsert result;
  };
  const Step steps[] = {
      {0.010f, 0.008f, 0.003f, MonoclinicZoneInsert::kStored},
      {0.008f, 0.010f, 0.003f, MonoclinicZoneInsert::kDuplicate},  // same zone, axes swapped
      {0.010f, 0.008f, 0.0f, MonoclinicZoneInsert::kStored},       // E ascending: goes first
      {0.012f, 0.008f, 0.003f, MonoclinicZoneInsert::kStored},     // larger first among equal E
      {0.010f, 0.009f, 0.003f, MonoclinicZoneInsert::kStored},     // then smaller descending
      {0.010f, 0.009f, 0.003f, MonoclinicZoneInsert::kDuplicate},
      {0.010f, 0.008f, 0.005f, MonoclinicZoneInsert::kStored},
  };
  for (const Step& s : steps) EXPECT_EQ(InsertMonoclinicZone(list, s.a, s.c, s.e), s.result);
  EXPECT_EQ(ListText(list), "(10,8,0)(12,8,3)(10,9,3)(10,8,3)(10,8,5)");
  EXPECT_FLOAT_EQ(list.entry[1].product, 0.010f * 0.008f);
  // The slots after the last entry hold the empty marker.
  const MonoclinicZoneEntry& empty = list.entry[6];
  EXPECT_EQ(empty.larger, 0.0f);
  EXPECT_EQ(empty.smaller, 0.0f);
  EXPECT_EQ(empty.cross, 1.0f);
  EXPECT_EQ(empty.product, 0.0f);
}

TEST(MonoclinicZoneList, FullListAndTheTwentySixthZone) {
  MonoclinicZoneList list;
  for (int i = 1; i <= 25; ++i) {
    ASSERT_EQ(InsertMonoclinicZone(list, 0.01f, 0.005f, static_cast<Real>(i) * 0.001f),
              MonoclinicZoneInsert::kStored);
  }
  EXPECT_EQ(list.count, 25);
  // Ranks after all 25: not stored.
  EXPECT_EQ(InsertMonoclinicZone(list, 0.01f, 0.005f, 0.026f), MonoclinicZoneInsert::kNotStored);
  EXPECT_EQ(list.entry[25].cross, 0.025f);
  // Equal E but a smaller coefficient: after the 25th as well.
  EXPECT_EQ(InsertMonoclinicZone(list, 0.01f, 0.004f, 0.025f), MonoclinicZoneInsert::kNotStored);
  // Ranks earlier: pushes the 25th out.
  EXPECT_EQ(InsertMonoclinicZone(list, 0.01f, 0.005f, 0.0f), MonoclinicZoneInsert::kStored);
  EXPECT_EQ(list.count, 25);
  EXPECT_EQ(list.entry[1].cross, 0.0f);
  EXPECT_EQ(list.entry[25].cross, 0.024f);
}

TEST(MonoclinicZoneList, CrossTermAboveTheEmptyMarkerIsNotStored) {
  MonoclinicZoneList list;
  EXPECT_EQ(InsertMonoclinicZone(list, 0.01f, 0.005f, 1.5f), MonoclinicZoneInsert::kNotStored);
  EXPECT_EQ(list.count, 0);
  EXPECT_EQ(InsertMonoclinicZone(list, 0.01f, 0.005f, 1.0f), MonoclinicZoneInsert::kStored);
}

// ---- Cell check ------------------------------------------------------------------

TEST(MonoclinicCellCheck, Rejections) {
  JobState job = ZoneJob(FormLines(0.0103, 0.047, 0.0081, 0.0037, 14));
  job.lim.minDeterminant = 0.0f;  // the volume bound is tested below
  const Real m = job.lim.minCoefficient;
  const Real base[4] = {0.0103f, 0.047f, 0.0081f, 0.0037f};
  struct Case {
    const char* what;
    Real a11, a22, a33, a13;
    bool pass;
  };
  const Case cases[] = {
      {"a passing form", base[0], base[1], base[2], base[3], true},
      {"negative A11", -0.0103f, base[1], base[2], base[3], false},
      {"negative A22", base[0], -0.047f, base[2], base[3], false},
      {"beta = 90 deg", base[0], base[1], base[2], 0.0f, false},
      {"negative A13", base[0], base[1], base[2], -0.0037f, false},
      {"A11 A33 = 0", 0.0f, base[1], base[2], base[3], false},
      // u = A13^2/(A11 A33) against 2 (135 deg).
      {"beta beyond the limit", base[0], base[1], base[2], 0.0131f, false},
      {"beta within the limit", base[0], base[1], base[2], 0.0128f, true},
      // Edges: A11 s and A33 s must exceed the smallest coefficient.
      {"a too long", m, base[1], base[2], 1e-6f, false},
      {"c too long", base[0], base[1], m, 1e-6f, false},
      // b: A22 4/lambda^2 at least 1/CEM^2, i.e. A22 >= minCoefficient.
      {"b too long", base[0], m * 0.999f, base[2], base[3], false},
      {"b at the limit", base[0], m * 1.001f, base[2], base[3], true},
  };
  for (const Case& c : cases)
    EXPECT_EQ(MonoclinicCellCheck(job, c.a11, c.a22, c.a33, c.a13), c.pass) << c.what;
}

TEST(MonoclinicCellCheck, VolumeAndDensity) {
  JobState job = ZoneJob(FormLines(0.0103, 0.047, 0.0081, 0.0037, 14));
  const Real a11 = 0.0103f, a22 = 0.047f, a33 = 0.0081f, a13 = 0.0037f;
  const Real u = a13 * a13 / (a11 * a33);
  const Real v = a22 * a11 * a33 * (1.0f - u / 4.0f);
  job.lim.minDeterminant = v;
  EXPECT_TRUE(MonoclinicCellCheck(job, a11, a22, a33, a13));
  job.lim.minDeterminant = std::nextafter(v, 1.0f);
  EXPECT_FALSE(MonoclinicCellCheck(job, a11, a22, a33, a13));
  job.lim.minDeterminant = 0.0f;
  job.par.DENS = 1.5f;
  job.lim.zCount = 2;
  job.lim.detLowByZ[1] = v * 2.0f;
  job.lim.detHighByZ[1] = v * 3.0f;
  job.lim.detLowByZ[2] = v;
  job.lim.detHighByZ[2] = v * 1.1f;
  EXPECT_TRUE(MonoclinicCellCheck(job, a11, a22, a33, a13));
  job.lim.detHighByZ[2] = v * 0.99f;  // the first window reached lies below v
  EXPECT_FALSE(MonoclinicCellCheck(job, a11, a22, a33, a13));
  job.lim.zCount = 0;
  EXPECT_FALSE(MonoclinicCellCheck(job, a11, a22, a33, a13));
}

// ---- Phase 1 --------------------------------------------------------------------

TEST(CollectMonoclinicZones, FindsTheZoneOfTheFirstSixLines) {
  // Q = 0.0103 h^2 + 0.047 k^2 + 0.0081 l^2 + 0.0037 hl: lines 1-8 are h0l.
  JobState job = ZoneJob(FormLines(0.0103, 0.047, 0.0081, 0.0037, 14));
  MonoclinicZoneList list;
  CollectMonoclinicZones(job, list);
  ASSERT_GE(list.count, 1);
  bool found = false;
  for (std::int32_t i = 1; i <= list.count; ++i) {
    const MonoclinicZoneEntry& e = list.entry[i];
    found =
        found || (std::fabs(e.larger - 0.0103f) < 1e-6f && std::fabs(e.smaller - 0.0081f) < 1e-6f &&
                  std::fabs(e.cross - 0.0037f) < 1e-6f);
    if (i > 1) {
      EXPECT_LE(list.entry[i - 1].cross, e.cross);
    }
  }
  EXPECT_TRUE(found);
}

TEST(CollectMonoclinicZones, SmallCrossTermIsStoredAsZero) {
  // Lines 1-6 of the rectangular zone 0.0103 p^2 + 0.0081 q^2, line 3
  // ((1,1)) off by delta: the solved cross term is delta (or -delta for
  // (-1,1)); within D2 = 0.0004 it is stored as exactly 0.
  for (Real delta : {0.0001f, -0.0003f, 0.00039f}) {
    JobState job = ZoneJob({0.0081f, 0.0103f, 0.0184f + delta, 0.0324f, 0.0412f, 0.0427f, 0.0453f,
                            0.047f, 0.0493f, 0.0534f});
    MonoclinicZoneList list;
    CollectMonoclinicZones(job, list);
    bool found = false;
    for (std::int32_t i = 1; i <= list.count; ++i) {
      const MonoclinicZoneEntry& e = list.entry[i];
      if (std::fabs(e.larger - 0.0103f) < 1e-6f && std::fabs(e.smaller - 0.0081f) < 1e-6f) {
        found = true;
        EXPECT_EQ(e.cross, 0.0f) << delta;
      }
    }
    EXPECT_TRUE(found) << delta;
  }
}

// ---- Phase 2 --------------------------------------------------------------------

// Lines 1-6 of the zone 0.0103 p^2 + 0.0081 q^2 (+ E pq); the later lines
// are chosen per case.  The zone (4,4,6) indexes 0.0493 = (2,1) and 0.0729 =
// (0,3) but not 0.0453, 0.047, 0.0534, 0.0551.
JobState PhaseTwoJob(std::vector<Real> later) {
  std::vector<Real> lines = {0.0081f, 0.0103f, 0.0184f, 0.0324f, 0.0412f, 0.0427f};
  lines.insert(lines.end(), later.begin(), later.end());
  JobState job = ZoneJob(lines);
  job.par.IQ = 1;
  return job;
}

TEST(CompleteMonoclinicZone, OutsideLineCountsDecideTheCompletion) {
  const std::string kZero = "INDEX RETURNED AS ZERO.\n";
  struct Case {
    const char* what;
    std::vector<Real> later;
    Real e;
    bool message;
  };
  const Real d1 = 0.0002f;
  const std::vector<Case> cases = {
      {"no outside line", {0.0493f, 0.0729f}, 0.0f, true},
      {"two outside lines", {0.0453f, 0.0493f, 0.047f}, 0.0f, true},
      // With E = 0.003 the zone indexes 0.0553 as (2,1).
      {"two outside lines, clear cross term", {0.0453f, 0.0553f, 0.047f}, 0.003f, true},
      {"one outside line, E below D1", {0.0729f, 0.047f}, 0.0001f, true},
      {"one outside line, E = D1", {0.0729f, 0.047f}, d1, false},
      {"one outside line, clear cross term", {0.0729f, 0.047f}, 0.003f, false},
      {"three outside lines", {0.0453f, 0.047f, 0.0493f, 0.0534f}, 0.0f, false},
  };
  for (const Case& c : cases) {
    JobState job = PhaseTwoJob(c.later);
    MonoclinicZoneEntry zone;
    zone.larger = 0.0103f;
    zone.smaller = 0.0081f;
    zone.cross = c.e;
    CapturedOutput cap;
    CompleteMonoclinicZone(job, cap.out, zone);
    EXPECT_EQ(cap.screen.Text(), c.message ? kZero : "") << c.what;
    if (c.message) {
      EXPECT_EQ(job.list.count, 0) << c.what;
    }
  }
}

TEST(CompleteMonoclinicZone, H0lCompletionTakesTheOutsideLineAsZeroOneZeroFirst) {
  // Q = 0.0103 h^2 + 0.047 k^2 + 0.0081 l^2 + 0.0037 hl, ten lines: only
  // line 9 (0.047) lies outside the h0l zone; (0,1,0) gives A22 = 0.047.
  JobState job = ZoneJob(FormLines(0.0103, 0.047, 0.0081, 0.0037, 10));
  job.par.LIST = 1;
  MonoclinicZoneEntry zone;
  zone.larger = 0.0103f;
  zone.smaller = 0.0081f;
  zone.cross = 0.0037f;
  CapturedOutput cap;
  CompleteMonoclinicZone(job, cap.out, zone);
  EXPECT_TRUE(ListHolds(job, 0.0103, 0.047, 0.0081, 0.0037));
  EXPECT_GE(job.run.monoclinicZoneSolutions, 1);
  EXPECT_EQ(cap.screen.Text().substr(0, 72),
            "Dominant zone test. K= 10 XYZU=  0.010300  0.047000  0.008100  0.003700\n");
}

TEST(CompleteMonoclinicZone, Hk0CompletionSolvesTheThirdAxisAndTheCrossTerm) {
  // Q = 0.0103 h^2 + 0.0081 k^2 + 0.06 l^2 + 0.0195 hl: lines 1-7 hk0, the
  // outside lines (-1,0,1) 0.0508, (-1,1,1) 0.0589 and (0,0,1) 0.06; the
  // last two, indexed (-1,1,1) and (0,0,1), give A33 and A13.
  JobState job = ZoneJob(FormLines(0.0103, 0.0081, 0.06, 0.0195, 16));
  MonoclinicZoneEntry zone;
  zone.larger = 0.0103f;
  zone.smaller = 0.0081f;
  zone.cross = 0.0f;
  CapturedOutput cap;
  CompleteMonoclinicZone(job, cap.out, zone);
  EXPECT_TRUE(ListHolds(job, 0.06, 0.0081, 0.0103, 0.0195));
  EXPECT_EQ(cap.screen.Text(), "");  // LIST = 0: counted but not shown
  EXPECT_GE(job.run.monoclinicZoneSolutions, 1);
}

TEST(CompleteMonoclinicZone, ZeroKlCompletionReadsTheZoneAsBC) {
  // Q = 0.047 h^2 + 0.0103 k^2 + 0.0081 l^2 + 0.012 hl: lines 1-6 are 0kl
  // (zone 0.0103 k^2 + 0.0081 l^2 without cross term); the outside lines
  // (-1,0,1) 0.0431 and (1,0,0) 0.047 give A11 and A13.
  JobState job = ZoneJob(FormLines(0.047, 0.0103, 0.0081, 0.012, 16));
  MonoclinicZoneEntry zone;
  zone.larger = 0.0103f;
  zone.smaller = 0.0081f;
  zone.cross = 0.0f;
  CapturedOutput cap;
  CompleteMonoclinicZone(job, cap.out, zone);
  EXPECT_TRUE(ListHolds(job, 0.047, 0.0103, 0.0081, 0.012));
}

// ---- The whole test -------------------------------------------------------------

TEST(MonoclinicZoneTest, FindsAnH0lDominatedCell) {
  JobState job = ZoneJob(FormLines(0.0103, 0.047, 0.0081, 0.0037, 14));
  CapturedOutput cap;
  MonoclinicZoneTest(job, cap.out);
  EXPECT_TRUE(ListHolds(job, 0.0103, 0.047, 0.0081, 0.0037));
  EXPECT_EQ(job.list.indexedCount[1], 14);
  const std::string& screen = cap.screen.Text();
  EXPECT_EQ(screen.substr(0, 33), " Monoclinic dominant zone test  \n");
  EXPECT_EQ(screen.substr(screen.size() - 39), " End of monoclinic dominant zone test \n");
  EXPECT_EQ(cap.longOut.Text(), "");
}

TEST(MonoclinicZoneTest, NoZoneThroughTheFirstSixLines) {
  // Six lines that no zone of the small index pairs fits.
  JobState job = ZoneJob(
      {0.01f, 0.0137f, 0.0191f, 0.0263f, 0.0311f, 0.0377f, 0.0421f, 0.0503f, 0.0557f, 0.0601f});
  CapturedOutput cap;
  MonoclinicZoneTest(job, cap.out);
  EXPECT_EQ(cap.screen.Text(),
            " Monoclinic dominant zone test  \n End of monoclinic dominant zone test \n");
  EXPECT_EQ(job.list.count, 0);
}

}  // namespace
}  // namespace dolva
