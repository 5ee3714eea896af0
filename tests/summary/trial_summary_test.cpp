// The end-of-trial summary: hand-out of the stored trial forms, the order of
// the crystal systems in both volume modes, and the closing lines of the
// monoclinic and triclinic trials.
#include "summary/trial_summary.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace dolva {
namespace {

class SummaryTest : public testing::Test {
 protected:
  // A stage has just ended with `stored` entries in the list.
  void EndStage(std::int32_t system, std::int32_t stored) {
    job.run.crystalSystem = system;
    job.list.count = stored;
    job.run.storedAtStageEnd = stored;
    job.run.summaryStarted = 0;
  }
  std::int32_t Summarize() { return SummarizeTrials(job, out); }
  static std::string Text(StringSink& s) {
    s.Finish();
    return s.Text();
  }

  JobState job;
  StringSink longOut, condensed, screen{true};
  NoKeyboard keys;
  Destinations out{longOut, condensed, screen, keys};
};

// --- Order of the systems ---------------------------------------------------

struct OrderCase {
  const char* name;
  std::int32_t volumeChoice;
  // (crystalSystem, volumeChoice) after each stage that stored nothing.
  std::vector<std::pair<std::int32_t, std::int32_t>> sequence;
};
void PrintTo(const OrderCase& c, std::ostream* os) { *os << c.name; }

class SystemOrder : public SummaryTest, public testing::WithParamInterface<OrderCase> {};

TEST_P(SystemOrder, EmptyStagesMoveOnToMonoclinic) {
  const OrderCase& c = GetParam();
  job.run.volumeChoice = c.volumeChoice;
  job.run.crystalSystem = kCubic;
  for (const auto& [system, choice] : c.sequence) {
    EndStage(job.run.crystalSystem, 0);
    ASSERT_EQ(Summarize(), kRunTrialsAgain);
    EXPECT_EQ(job.run.crystalSystem, system);
    EXPECT_EQ(job.run.volumeChoice, choice);
  }
  EXPECT_EQ(job.run.crystalSystem, kMonoclinic);
  EXPECT_EQ(Text(longOut), "");
}

INSTANTIATE_TEST_SUITE_P(
    VolumeModes, SystemOrder,
    testing::Values(OrderCase{"OnePassPerSystem", 0, {{2, 0}, {4, 0}, {3, 0}, {5, 0}}},
                    OrderCase{"HalfThenFullVolume",
                              1,
                              {{1, 2}, {2, 1}, {2, 2}, {4, 1}, {4, 2}, {3, 1}, {3, 2}, {5, 1}}}),
    [](const testing::TestParamInfo<OrderCase>& i) { return std::string(i.param.name); });

TEST_F(SummaryTest, StartsWithOrthorhombicWhenTheJobDoes) {
  EndStage(kOrthorhombic, 0);
  job.run.volumeChoice = 0;
  EXPECT_EQ(Summarize(), kRunTrialsAgain);
  EXPECT_EQ(job.run.crystalSystem, kMonoclinic);
}

TEST_F(SummaryTest, SystemChangedByTheEvaluationIsUndone) {
  // DOLVA4 mode: an orthorhombic stage stored one form; the evaluation turned
  // it into a tetragonal cell without reporting it.
  job.run.volumeChoice = 0;
  EndStage(kOrthorhombic, 1);
  ASSERT_EQ(Summarize(), kEvaluate);
  job.run.crystalSystem = kTetragonal;
  EXPECT_EQ(Summarize(), kRunTrialsAgain);
  EXPECT_EQ(job.run.stageSystem, kOrthorhombic);
  EXPECT_EQ(job.run.crystalSystem, kMonoclinic);
}

// --- Hand-out -------------------------------------------------------------------

TEST_F(SummaryTest, HandsOutEntriesBestFirstThenMovesOn) {
  job.run.volumeChoice = 0;
  EndStage(kCubic, 3);
  for (int i = 1; i <= 3; ++i) job.list.entry[i][1] = 0.01f * static_cast<float>(i);
  for (int i = 1; i <= 3; ++i) {
    job.run.refinementCycles = 0;
    ASSERT_EQ(Summarize(), kEvaluate) << "entry " << i;
    EXPECT_EQ(job.form.P[1], 0.01f * static_cast<float>(i));
    EXPECT_EQ(job.run.refinementCycles, 3);
    EXPECT_EQ(job.list.count, 3 - i);
  }
  EXPECT_EQ(Summarize(), kRunTrialsAgain);
  EXPECT_EQ(job.run.crystalSystem, kTetragonal);
}

struct LoadCase {
  const char* name;
  std::int32_t system;
  // The entry field that each of P1..P6 receives; 0 = the slot keeps its value
  // (P1..P3 are cleared first, P4..P6 keep the sentinel).
  int field[6];
};
void PrintTo(const LoadCase& c, std::ostream* os) { *os << c.name; }

class ParameterLoading : public SummaryTest, public testing::WithParamInterface<LoadCase> {};

TEST_P(ParameterLoading, SlotsComeFromTheirFields) {
  const LoadCase& c = GetParam();
  EndStage(c.system, 2);
  for (int e = 1; e <= 2; ++e)
    for (int f = 1; f <= 7; ++f) job.list.entry[e][f] = static_cast<float>(10 * e + f);
  for (int s = 1; s <= 6; ++s) job.form.P[s] = -1.0f;
  ASSERT_EQ(Summarize(), kEvaluate);
  for (int s = 1; s <= 6; ++s) {
    const float expected = c.field[s - 1] != 0 ? static_cast<float>(10 + c.field[s - 1])
                           : s <= 3            ? 0.0f
                                               : -1.0f;
    EXPECT_EQ(job.form.P[s], expected) << "P" << s;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Systems, ParameterLoading,
    testing::Values(LoadCase{"Cubic", kCubic, {1, 0, 0, 0, 0, 0}},
                    LoadCase{"Tetragonal", kTetragonal, {1, 2, 0, 0, 0, 0}},
                    LoadCase{"Hexagonal", kHexagonal, {1, 2, 0, 0, 0, 0}},
                    LoadCase{"Orthorhombic", kOrthorhombic, {3, 2, 1, 0, 0, 0}},
                    LoadCase{"Monoclinic", kMonoclinic, {3, 2, 1, 4, 0, 0}},
                    LoadCase{"Triclinic", kTriclinic, {1, 2, 3, 5, 4, 6}}),
    [](const testing::TestParamInfo<LoadCase>& i) { return std::string(i.param.name); });

TEST_F(SummaryTest, MovingOnClearsTheDiagonalAndKeepsTheCrossTerms) {
  job.run.volumeChoice = 0;
  EndStage(kHexagonal, 0);
  for (int s = 1; s <= 6; ++s) job.form.P[s] = 0.5f;
  ASSERT_EQ(Summarize(), kRunTrialsAgain);
  for (int s = 1; s <= 3; ++s) EXPECT_EQ(job.form.P[s], 0.0f);
  for (int s = 4; s <= 6; ++s) EXPECT_EQ(job.form.P[s], 0.5f);
}

TEST_F(SummaryTest, EntryOutsideTheListIsNotHandedOut) {
  job.run.volumeChoice = 0;
  struct {
    std::int32_t system, stored, count;
  } cases[] = {{kCubic, 7, 1}, {kTriclinic, 12, 1}, {kOrthorhombic, 1, 3}};
  for (const auto& c : cases) {
    EndStage(c.system, c.stored);
    job.list.count = c.count;
    const std::int32_t d = Summarize();
    EXPECT_NE(d, kEvaluate) << c.system << " " << c.stored << " " << c.count;
    EXPECT_EQ(job.list.count, 0);
  }
}

TEST_F(SummaryTest, TenthTriclinicEntryIsHandedOut) {
  EndStage(kTriclinic, 10);
  job.list.count = 1;
  job.list.entry[10][1] = 0.125f;
  ASSERT_EQ(Summarize(), kEvaluate);
  EXPECT_EQ(job.form.P[1], 0.125f);
}

// --- Monoclinic ------------------------------------------------------------------

TEST_F(SummaryTest, MonoclinicStepsGoOnUntilTheTrialsAreOver) {
  struct {
    std::int32_t stage, monogam;
  } goOn[] = {{1, 0}, {2, 0}, {3, 1}, {5, 1}};
  for (const auto& c : goOn) {
    EndStage(kMonoclinic, 0);
    job.run.monoclinicStage = c.stage;
    job.par.MONOGAM = c.monogam;
    EXPECT_EQ(Summarize(), kRunTrialsAgain) << c.stage << " " << c.monogam;
    EXPECT_EQ(job.run.crystalSystem, kMonoclinic);
  }
  EXPECT_EQ(Text(longOut), "");
}

TEST_F(SummaryTest, EndOfMonoclinicTrialsRunsTheDifferenceAnalysisOnlyOutsideAutoMode) {
  job.par.USE = 3;
  job.par.D2 = 0.0004f;
  for (int i = 1; i <= 3; ++i) job.obs.scaledSin2Theta[i] = 1000 * i;
  for (std::int32_t autoMode : {1, 0}) {
    longOut.Clear();
    EndStage(kMonoclinic, 0);
    job.run.monoclinicStage = 3;
    job.par.MONOGAM = 0;
    job.run.autoMode = autoMode;
    EXPECT_EQ(Summarize(), kEndOfJob);
    const std::string text = Text(longOut);
    EXPECT_EQ(text.find("PROGRAM FOR DIFFERENCE ANALYSIS") != std::string::npos, autoMode == 0)
        << text;
  }
}

// --- Triclinic closing lines ------------------------------------------------------

TEST_F(SummaryTest, SixLineTestGoingOnWritesNothing) {
  EndStage(kTriclinic, 0);
  job.run.triclinicComplete = 1;
  job.run.triclinicStage = 3;
  EXPECT_EQ(Summarize(), kRunTrialsAgain);
  EXPECT_EQ(Text(longOut) + Text(condensed) + Text(screen), "");
}

TEST_F(SummaryTest, EndOfTriclinicZoneTest) {
  EndStage(kTriclinic, 0);
  job.run.triclinicStage = 2;
  EXPECT_EQ(Summarize(), kRunTrialsAgain);
  EXPECT_EQ(Text(longOut), "End of triclinic dominant zone test \n");
  EXPECT_EQ(Text(condensed), "End of triclinic dominant zone test \n");
  EXPECT_EQ(Text(screen), "End of triclinic dominant zone test \n");
}

struct TriclinicCloseCase {
  const char* name;
  std::int32_t mode97, meritOverride, nixAsGiven, nix;
  const char* after;  // lines after " End of triclinic test "
  std::int32_t meritOverrideAfter;
};
void PrintTo(const TriclinicCloseCase& c, std::ostream* os) { *os << c.name; }

class TriclinicClose : public SummaryTest,
                       public testing::WithParamInterface<TriclinicCloseCase> {};

TEST_P(TriclinicClose, ClosingLines) {
  const TriclinicCloseCase& c = GetParam();
  EndStage(kTriclinic, 0);
  job.run.triclinicStage = 3;
  job.run.mode97 = c.mode97;
  job.run.meritOverride = c.meritOverride;
  job.run.meritOverridePending = 1;
  job.run.nixOverridePending = 1;
  job.run.nixAsGiven = c.nixAsGiven;
  job.par.NIX = c.nix;
  job.par.USE = 15;
  EXPECT_EQ(Summarize(), kEndOfJob);
  const std::string expected = std::string("End of triclinic test \n") + c.after;
  EXPECT_EQ(Text(longOut), expected);
  EXPECT_EQ(Text(condensed), expected);
  EXPECT_EQ(Text(screen), expected);
  EXPECT_EQ(job.run.meritOverride, c.meritOverrideAfter);
  EXPECT_EQ(job.run.meritOverridePending, c.mode97 == 1 ? 0 : 1);
  EXPECT_EQ(job.run.nixOverridePending, c.mode97 == 1 ? 0 : 1);
}

INSTANTIATE_TEST_SUITE_P(
    Modes, TriclinicClose,
    testing::Values(TriclinicCloseCase{"Dolva90", 0, 12, 1, 1, "", 12},
                    TriclinicCloseCase{"MeritFound", 1, 12, 1, 1,
                                       "Max. De Wolff figure of merit found =   11\n", 11},
                    TriclinicCloseCase{"NothingMore", 1, 0, 1, 1, "", -1},
                    TriclinicCloseCase{"MeritOneIsNotShown", 1, 1, 1, 1, "", 0},
                    TriclinicCloseCase{"FewestUnindexed", 1, 0, 2, 1,
                                       "Min. number of unindexed lines among the first \n"
                                       "  15 lines =     2\n",
                                       -1}),
    [](const testing::TestParamInfo<TriclinicCloseCase>& i) { return std::string(i.param.name); });

}  // namespace
}  // namespace dolva
