#include "trials/triclinic_zone_test.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "report/destinations.h"
#include "trials/stages.h"

namespace dolva {
namespace {

// ---- Layer index walker -------------------------------------------------------

using Triple = std::array<std::int32_t, 3>;

std::vector<Triple> Walk(std::int32_t hmax, std::int32_t kmax, std::int32_t lmax, std::int32_t mode,
                         std::int32_t n) {
  std::vector<Triple> out;
  LayerWalk w;
  while (LayerIndexWalker(hmax, kmax, lmax, mode, n, w)) out.push_back({w.h, w.k, w.l});
  EXPECT_FALSE(w.running);
  return out;
}

struct WalkCase {
  std::int32_t hmax, kmax, lmax, mode, n;
  std::vector<Triple> expected;
};
class LayerWalkOrder : public testing::TestWithParam<WalkCase> {};

TEST_P(LayerWalkOrder, YieldsHalfTheLatticeInOrder) {
  const WalkCase& c = GetParam();
  const std::vector<Triple> walk = Walk(c.hmax, c.kmax, c.lmax, c.mode, c.n);
  EXPECT_EQ(walk, c.expected);
  // One of each Friedel pair, never the origin.
  for (const Triple& t : walk) {
    EXPECT_NE(t, (Triple{0, 0, 0}));
    EXPECT_EQ(std::count(walk.begin(), walk.end(), Triple{-t[0], -t[1], -t[2]}), 0);
    EXPECT_EQ(std::count(walk.begin(), walk.end(), t), 1);
  }
  // A cleared walk starts again from the beginning.
  EXPECT_EQ(Walk(c.hmax, c.kmax, c.lmax, c.mode, c.n), walk);
}

INSTANTIATE_TEST_SUITE_P(
    Walks, LayerWalkOrder,
    testing::Values(
        WalkCase{
            2, 2, 1, kLayerStartFirstLayer, 6, {{0, 0, 1},   {1, 0, 1},  {-1, 0, 1},  {2, 0, 1},
                                                {-2, 0, 1},  {0, 1, 1},  {1, 1, 1},   {-1, 1, 1},
                                                {2, 1, 1},   {-2, 1, 1}, {0, -1, 1},  {1, -1, 1},
                                                {-1, -1, 1}, {2, -1, 1}, {-2, -1, 1}, {0, 2, 1},
                                                {1, 2, 1},   {-1, 2, 1}, {0, -2, 1},  {1, -2, 1},
                                                {-1, -2, 1}}},
        WalkCase{
            2, 2, 1, kLayerStartFirstLayer, 9, {{0, 0, 1},   {1, 0, 1},  {-1, 0, 1},  {2, 0, 1},
                                                {-2, 0, 1},  {0, 1, 1},  {1, 1, 1},   {-1, 1, 1},
                                                {2, 1, 1},   {-2, 1, 1}, {0, -1, 1},  {1, -1, 1},
                                                {-1, -1, 1}, {2, -1, 1}, {-2, -1, 1}, {0, 2, 1},
                                                {1, 2, 1},   {-1, 2, 1}, {2, 2, 1},   {-2, 2, 1},
                                                {0, -2, 1},  {1, -2, 1}, {-1, -2, 1}, {2, -2, 1},
                                                {-2, -2, 1}}},
        WalkCase{3, 3, 1, kLayerStartOrigin, 9, {{1, 0, 0},   {2, 0, 0},  {3, 0, 0},   {0, 1, 0},
                                                 {1, 1, 0},   {-1, 1, 0}, {2, 1, 0},   {-2, 1, 0},
                                                 {0, 2, 0},   {1, 2, 0},  {-1, 2, 0},  {2, 2, 0},
                                                 {-2, 2, 0},  {0, 3, 0},  {0, 0, 1},   {1, 0, 1},
                                                 {-1, 0, 1},  {2, 0, 1},  {-2, 0, 1},  {0, 1, 1},
                                                 {1, 1, 1},   {-1, 1, 1}, {2, 1, 1},   {-2, 1, 1},
                                                 {0, -1, 1},  {1, -1, 1}, {-1, -1, 1}, {2, -1, 1},
                                                 {-2, -1, 1}, {0, 2, 1},  {1, 2, 1},   {-1, 2, 1},
                                                 {2, 2, 1},   {-2, 2, 1}, {0, -2, 1},  {1, -2, 1},
                                                 {-1, -2, 1}, {2, -2, 1}, {-2, -2, 1}}}));

TEST(LayerWalkSizes, AsCounted) {
  EXPECT_EQ(Walk(2, 2, 1, kLayerStartFirstLayer, 6).size(), 21u);
  EXPECT_EQ(Walk(2, 2, 1, kLayerStartFirstLayer, 9).size(), 25u);
  EXPECT_EQ(Walk(3, 3, 1, kLayerStartOrigin, 9).size(), 39u);
}

// ---- Zone list ------------------------------------------------------------------

std::vector<std::array<Real, 3>> Contents(const TriclinicZoneList& list) {
  std::vector<std::array<Real, 3>> out;
  for (std::int32_t i = 1; i <= list.count; ++i)
    out.push_back({list.entry[i].larger, list.entry[i].smaller, list.entry[i].key});
  return out;
}

TEST(TriclinicZoneListInsert, KeepsSmallAreasFirstWithoutDuplicates) {
  TriclinicZoneList list;
  // Keys 4AB - F^2: 0.5, 0.5 (larger coefficient 1 before 0.5), 1, 1 (equal
  // larger coefficient: smaller 0.5 before 0.3125), 0.
  EXPECT_EQ(InsertTriclinicZone(list, 0.25f, 0.5f, 0.0f), ZoneInsertResult::kStored);
  EXPECT_EQ(InsertTriclinicZone(list, 1.0f, 0.125f, 0.0f), ZoneInsertResult::kStored);
  EXPECT_EQ(InsertTriclinicZone(list, 1.0f, 0.3125f, 0.5f), ZoneInsertResult::kStored);
  EXPECT_EQ(InsertTriclinicZone(list, 0.5f, 1.0f, 1.0f), ZoneInsertResult::kStored);
  EXPECT_EQ(InsertTriclinicZone(list, 1.0f, 0.25f, 1.0f), ZoneInsertResult::kStored);
  using E = std::array<Real, 3>;
  EXPECT_EQ(Contents(list), (std::vector<E>{{1.0f, 0.5f, 1.0f},
                                            {1.0f, 0.3125f, 1.0f},
                                            {1.0f, 0.125f, 0.5f},
                                            {0.5f, 0.25f, 0.5f},
                                            {1.0f, 0.25f, 0.0f}}));
  EXPECT_EQ(list.entry[1].cross, 1.0f);
  // The same zone with its axes exchanged or its cross term reversed.
  EXPECT_EQ(InsertTriclinicZone(list, 0.5f, 0.25f, 0.0f), ZoneInsertResult::kDuplicate);
  EXPECT_EQ(InsertTriclinicZone(list, 0.3125f, 1.0f, -0.5f), ZoneInsertResult::kDuplicate);
  // A negative key is no cell.
  EXPECT_EQ(InsertTriclinicZone(list, 0.25f, 0.25f, 1.5f), ZoneInsertResult::kNotStored);
  EXPECT_EQ(list.count, 5);
  // Unused slots hold the empty marker.
  EXPECT_EQ(list.entry[6].larger, 0.0f);
  EXPECT_EQ(list.entry[6].smaller, 0.0f);
  EXPECT_EQ(list.entry[6].cross, 1.0f);
  EXPECT_EQ(list.entry[6].key, 0.0f);
}

TEST(TriclinicZoneListInsert, AFullListDropsItsLastZone) {
  TriclinicZoneList list;
  for (int i = 1; i <= kTriclinicZoneCapacity; ++i)
    ASSERT_EQ(InsertTriclinicZone(list, 0.01f * static_cast<Real>(i), 0.01f, 0.0f),
              ZoneInsertResult::kStored);
  ASSERT_EQ(list.count, kTriclinicZoneCapacity);
  const Real last = list.entry[kTriclinicZoneCapacity].larger;
  EXPECT_EQ(last, 0.01f);
  // Ranks after all 25: not stored.
  EXPECT_EQ(InsertTriclinicZone(list, 0.005f, 0.01f, 0.0f), ZoneInsertResult::kNotStored);
  EXPECT_EQ(list.entry[kTriclinicZoneCapacity].larger, last);
  // Ranks first: stored, the 25th falls off.
  EXPECT_EQ(InsertTriclinicZone(list, 0.5f, 0.01f, 0.0f), ZoneInsertResult::kStored);
  EXPECT_EQ(list.count, kTriclinicZoneCapacity);
  EXPECT_EQ(list.entry[1].larger, 0.5f);
  EXPECT_EQ(list.entry[kTriclinicZoneCapacity].larger, 0.02f);
}

// ---- A job built from a list of lines --------------------------------------------

class Outputs {
 protected:
  StringSink longOut, condensed, screen{true};
  NoKeyboard keyboard;
  Destinations out{longOut, condensed, screen, keyboard};
};

void LoadLines(JobState& job, const std::vector<Real>& lines, std::int32_t iq) {
  job = JobState{};
  ControlParameters& par = job.par;
  par.USE = static_cast<std::int32_t>(lines.size());
  par.IQ = iq;
  job.obs.lineCount = par.USE;
  job.obs.wavelength = par.WAVE;
  for (std::int32_t i = 1; i <= par.USE; ++i) {
    job.obs.sin2Theta[i] = lines[static_cast<std::size_t>(i - 1)];
    job.obs.scaledSin2Theta[i] = static_cast<std::int32_t>(job.obs.sin2Theta[i] * 100000.0f + 0.5f);
  }
  job.obs.scaledTestLimit = job.obs.scaledSin2Theta[par.USE] + 60;
  job.lim.scaledD1 = static_cast<std::int32_t>(par.D1 * 100000.0f + 0.5f);
  job.lim.scaledD2 = static_cast<std::int32_t>(par.D2 * 100000.0f + 0.5f);
  job.lim.scaledSSQTL = static_cast<std::int32_t>(par.SSQTL * 100000.0f + 0.5f);
  job.lim.generalTestLimit = job.obs.sin2Theta[par.USE] + par.D1 + par.D2;
  job.lim.lambda6Over64 = std::pow(par.WAVE, 6.0f) / 64.0f;
  job.lim.volumeInEffect = par.VOL;
  job.run.crystalSystem = kTriclinic;
}

Real Q(const TriclinicForm& f, std::int32_t h, std::int32_t k, std::int32_t l) {
  return f.a11 * static_cast<Real>(h * h) + f.a22 * static_cast<Real>(k * k) +
         f.a33 * static_cast<Real>(l * l) + f.a12 * static_cast<Real>(h * k) +
         f.a13 * static_cast<Real>(h * l) + f.a23 * static_cast<Real>(k * l);
}

// ---- Restricted layer check -----------------------------------------------------

struct LayerCheckCase {
  const char* name;
  Triple line;  // the reflection the test line sits on
  Real offset;  // observed minus calculated
  std::int32_t mode;
  bool indexed;
};
class LayerCheck : public testing::TestWithParam<LayerCheckCase> {};

constexpr TriclinicForm kForm{0.0101f, 0.0137f, 0.0171f, 0.0021f, 0.0033f, 0.0045f};

TEST_P(LayerCheck, UsesOnlyTheReflectionsOfItsMode) {
  const LayerCheckCase& c = GetParam();
  JobState job;
  // Line 1 sits on nothing; line 2 is the line under test.
  LoadLines(job, {0.00347f, Q(kForm, c.line[0], c.line[1], c.line[2]) + c.offset}, 1);
  EXPECT_EQ(ZoneLayerCheck(job, kForm, 2, c.mode), c.indexed ? 0 : 2);
  EXPECT_EQ(ZoneLayerCheck(job, kForm, 1, c.mode), 1);
  EXPECT_EQ(ZoneLayerCheck(job, kForm, 3, c.mode), 0);  // nothing from line 3 on
}

INSTANTIATE_TEST_SUITE_P(
    Modes, LayerCheck,
    testing::Values(
        LayerCheckCase{"h0l_in_mode2", {1, 0, 1}, 0.0f, kLayerCheckHk0AndH0l, true},
        LayerCheckCase{"h0l_not_in_mode1", {1, 0, 1}, 0.0f, kLayerCheckHk0And0kl, false},
        LayerCheckCase{"0kl_in_mode1", {0, 1, 1}, 0.0f, kLayerCheckHk0And0kl, true},
        LayerCheckCase{"0kl_not_in_mode2", {0, 1, 1}, 0.0f, kLayerCheckHk0AndH0l, false},
        LayerCheckCase{"hk0_in_mode1", {1, -1, 0}, 0.0f, kLayerCheckHk0And0kl, true},
        LayerCheckCase{"hk0_in_mode2", {2, 1, 0}, 0.0f, kLayerCheckHk0AndH0l, true},
        LayerCheckCase{"hkl_in_neither_1", {1, -1, 1}, 0.0f, kLayerCheckHk0And0kl, false},
        LayerCheckCase{"hkl_in_neither_2", {1, -1, 1}, 0.0f, kLayerCheckHk0AndH0l, false},
        // (1,0,0) lies below SSQTL: window D1 = 0.0002.
        LayerCheckCase{"low_within_d1", {1, 0, 0}, 0.00019f, kLayerCheckHk0And0kl, true},
        LayerCheckCase{"low_beyond_d1", {1, 0, 0}, 0.00025f, kLayerCheckHk0And0kl, false},
        // (0,3,0) = 0.1233 lies above SSQTL: window D2 = 0.0004.
        LayerCheckCase{"high_within_d2", {0, 3, 0}, 0.00035f, kLayerCheckHk0AndH0l, true},
        LayerCheckCase{"high_beyond_d2", {0, 3, 0}, 0.00045f, kLayerCheckHk0AndH0l, false}),
    [](const testing::TestParamInfo<LayerCheckCase>& info) { return info.param.name; });

TEST(LayerCheckWindow, ChosenByTheCalculatedValue) {
  // The calculated value 0.0499 lies below SSQTL = 0.05, so a line 0.0003
  // above it (and itself above SSQTL) is outside the D1 window.
  const TriclinicForm f{0.0499f, 0.2f, 0.3f, 0.0f, 0.0f, 0.0f};
  JobState job;
  LoadLines(job, {0.0502f}, 1);
  EXPECT_EQ(ZoneLayerCheck(job, f, 1, kLayerCheckHk0And0kl), 1);
  const TriclinicForm g{0.0501f, 0.2f, 0.3f, 0.0f, 0.0f, 0.0f};
  LoadLines(job, {0.0504f}, 1);
  EXPECT_EQ(ZoneLayerCheck(job, g, 1, kLayerCheckHk0And0kl), 0);
}

// ---- The whole test on constructed patterns --------------------------------------

// The first n distinct lines of a form (one of each Friedel pair).
std::vector<Real> PatternOf(const TriclinicForm& f, std::size_t n) {
  std::vector<Real> q;
  for (int h = -4; h <= 4; ++h)
    for (int k = -4; k <= 4; ++k)
      for (int l = 0; l <= 4; ++l) {
        if (l == 0 && (k < 0 || (k == 0 && h <= 0))) continue;
        q.push_back(Q(f, h, k, l));
      }
  std::sort(q.begin(), q.end());
  std::vector<Real> lines;
  for (Real v : q)
    if (lines.empty() || v - lines.back() > 0.0006f) lines.push_back(v);
  lines.resize(n);
  return lines;
}

double VolumeOf(const TriclinicForm& f, double lambda) {
  const double k = 4.0 / (lambda * lambda);
  const double a11 = f.a11, a22 = f.a22, a33 = f.a33;
  const double a12 = f.a12, a13 = f.a13, a23 = f.a23;
  // Determinant of the reciprocal metric in 1/d^2 units.
  const double det =
      k * k * k *
      (a11 * (a22 * a33 - a23 * a23 / 4) - a12 / 2 * (a12 / 2 * a33 - a23 * a13 / 4) +
       a13 / 2 * (a12 * a23 / 4 - a22 * a13 / 2));
  return 1.0 / std::sqrt(det);
}

// A cell whose three lowest lines (100), (010) and (1-10) form a zone hk0.
constexpr TriclinicForm kCell{0.0100f, 0.0120f, 0.0290f, 0.0030f, -0.0040f, 0.0050f};

class ZoneStage : public Outputs, public testing::Test {
 protected:
  // The cell has about 245 A**3; a limit of 600 A**3 keeps the trials short.
  void Load(std::int32_t use, std::int32_t iq) {
    LoadLines(job, PatternOf(kCell, use), iq);
    job.par.VOL = 600.0f;
    job.lim.volumeInEffect = job.par.VOL;
  }
  std::vector<std::string> ScreenLines() const {
    std::vector<std::string> lines;
    std::istringstream in(screen.Text());
    for (std::string s; std::getline(in, s);) lines.push_back(s);
    return lines;
  }
  std::int32_t LimitLines() const {
    std::int32_t n = 0;
    for (std::size_t at = longOut.Text().find("New triclinic volume limit=");
         at != std::string::npos; at = longOut.Text().find("New triclinic volume limit=", at + 1))
      ++n;
    return n;
  }
  JobState job;
};

TEST_F(ZoneStage, ConstructedPatternStartsWithAZone) {
  Load(15, 12);
  EXPECT_FLOAT_EQ(job.obs.sin2Theta[1], Q(kCell, 1, 0, 0));
  EXPECT_FLOAT_EQ(job.obs.sin2Theta[2], Q(kCell, 0, 1, 0));
  EXPECT_FLOAT_EQ(job.obs.sin2Theta[3], Q(kCell, 1, -1, 0));
}

TEST_F(ZoneStage, WritesItsHeadingAndFindsTheCell) {
  Load(15, 12);
  job.run.adaptiveVolumeLimit = 5.0f;  // left over from an earlier stage
  job.run.adaptiveSum = 123.0f;
  job.run.adaptiveCount = 7;
  TriclinicZoneTest(job, out);
  EXPECT_EQ(longOut.Text(), "Triclinic dominant zone test ");
  EXPECT_EQ(condensed.Text(), "Triclinic dominant zone test ");
  ASSERT_FALSE(ScreenLines().empty());
  EXPECT_EQ(ScreenLines().front(), "Triclinic dominant zone test ");
  EXPECT_EQ(job.run.adaptiveVolumeLimit, job.par.VOL);  // DOLVA4: never lowered
  EXPECT_EQ(job.run.adaptiveCount, 0);
  ASSERT_GT(job.list.count, 0);
  EXPECT_GE(job.run.triclinicSolutions, job.list.count);
  const double volume = VolumeOf(kCell, job.par.WAVE);
  bool found = false;
  for (std::int32_t i = 1; i <= job.list.count; ++i)
    if (job.list.indexedCount[i] == 15 && std::fabs(double(job.list.entry[i][7]) - volume) < 0.5)
      found = true;
  EXPECT_TRUE(found) << "volume " << volume;
}

TEST_F(ZoneStage, AZoneThatIndexesEveryLineIsDropped) {
  // A pattern of one zone only: lines 4 on lie in it.
  std::vector<Real> lines;
  const TriclinicForm zone{0.0100f, 0.0120f, 0.0f, 0.0030f, 0.0f, 0.0f};
  for (int h = -4; h <= 4; ++h)
    for (int k = 0; k <= 4; ++k)
      if (k > 0 || h > 0) lines.push_back(Q(zone, h, k, 0));
  std::sort(lines.begin(), lines.end());
  lines.resize(12);
  LoadLines(job, lines, 9);
  job.lim.volumeInEffect = 600.0f;
  TriclinicZoneTest(job, out);
  const std::vector<std::string> shown = ScreenLines();
  EXPECT_NE(std::find(shown.begin(), shown.end(), " INDEX RETURNED AS ZERO"), shown.end());
}

TEST_F(ZoneStage, DensityWindowDecidesOnlyWhenReached) {
  Load(12, 10);
  TriclinicZoneTest(job, out);
  const std::int32_t without = job.run.triclinicSolutions;
  ASSERT_GT(without, 0);
  struct Window {
    Real low, high;
    bool keeps;
  };
  // Size measures lambda^6/(64 V^2) of these cells lie near 1e-7.
  const Window windows[] = {{1.0f, 2.0f, true},  // below every window: passes
                            {0.0f, 1.0e-12f, false},
                            {0.0f, 1.0f, true}};
  for (const Window& w : windows) {
    Load(12, 10);
    job.par.DENS = 1.5f;
    job.lim.zCount = 1;
    job.lim.detLowByZ[1] = w.low;
    job.lim.detHighByZ[1] = w.high;
    TriclinicZoneTest(job, out);
    EXPECT_EQ(job.run.triclinicSolutions, w.keeps ? without : 0) << w.low << " " << w.high;
  }
}

TEST_F(ZoneStage, AutomaticModesLowerTheLimitEvery25Cells) {
  Load(12, 8);
  job.run.autoMode = 1;
  job.par.LIST = 1;
  TriclinicZoneTest(job, out);
  const std::int32_t accepted = job.run.triclinicSolutions;
  ASSERT_GE(accepted, 25);
  EXPECT_EQ(LimitLines(), accepted / 25);
  EXPECT_EQ(job.run.adaptiveCount, accepted % 25);

  // Every accepted cell is listed: "K=", I2, " A,B,C=", 3F6.2, " AL,BE,GA=",
  // 3F8.2, " VOL=", F7.1, " A**3", whose K is taken as the line control.
  std::vector<double> volumes;
  for (const std::string& line : ScreenLines()) {
    if (line.empty() || line[0] != '=') continue;
    ASSERT_EQ(line.size(), 79u) << line;
    EXPECT_EQ(line.substr(3, 7), " A,B,C=");
    EXPECT_EQ(line.substr(28, 10), " AL,BE,GA=");
    EXPECT_EQ(line.substr(62, 5), " VOL=");
    EXPECT_EQ(line.substr(74), " A**3");
    EXPECT_GE(std::atoi(line.substr(1, 2).c_str()), 8);
    volumes.push_back(std::atof(line.substr(67, 7).c_str()));
  }
  ASSERT_EQ(volumes.size(), static_cast<std::size_t>(accepted));
  double mean = 0.0;
  for (int i = 0; i < 25; ++i) mean += volumes[static_cast<std::size_t>(i)] / 25.0;
  const std::string first = longOut.Text().substr(longOut.Text().find('\n') + 1, 39);
  EXPECT_EQ(first.substr(0, 27), "New triclinic volume limit=");
  EXPECT_NEAR(std::atof(first.substr(27, 7).c_str()), (mean + double(job.par.VOL)) / 2.0, 0.6);
  EXPECT_EQ(first.substr(34), " A**3");
  EXPECT_LT(job.run.adaptiveVolumeLimit, job.par.VOL);

  // The same job outside the automatic modes keeps its limit.
  Load(12, 8);
  longOut.Clear();
  TriclinicZoneTest(job, out);
  EXPECT_EQ(LimitLines(), 0);
  EXPECT_EQ(job.run.adaptiveVolumeLimit, job.par.VOL);
  EXPECT_EQ(job.run.adaptiveCount, 0);
  EXPECT_GE(job.run.triclinicSolutions, accepted);
}

}  // namespace
}  // namespace dolva
