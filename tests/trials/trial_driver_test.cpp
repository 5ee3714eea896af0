#include "trials/trial_driver.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "trials/trial_fixture.h"

namespace dolva {
namespace {

using trial_fixture::CapturedOutput;
using trial_fixture::MakeTrialJob;
using trial_fixture::StopRequested;

// The lowest distinct lines of an orthorhombic cell (no cubic, tetragonal
// or hexagonal form indexes them).
std::vector<Real> OrthorhombicLines(Real a, Real b, Real c, std::size_t count) {
  std::vector<Real> q;
  for (int h = 0; h <= 6; ++h) {
    for (int k = 0; k <= 6; ++k) {
      for (int l = 0; l <= 6; ++l) {
        if (h + k + l == 0) continue;
        q.push_back(a * static_cast<Real>(h * h) + b * static_cast<Real>(k * k) +
                    c * static_cast<Real>(l * l));
      }
    }
  }
  std::sort(q.begin(), q.end());
  std::vector<Real> lines;
  for (Real x : q) {
    if (lines.empty() || x - lines.back() > 0.001f) lines.push_back(x);
    if (lines.size() == count) break;
  }
  return lines;
}

JobState MonoclinicJob(std::size_t lines) {
  JobState job = MakeTrialJob({});
  const std::vector<Real> q = OrthorhombicLines(0.0187f, 0.0242f, 0.0311f, lines);
  std::int32_t i = 0;
  for (Real x : q) {
    ++i;
    job.obs.sin2Theta[i] = x;
    job.obs.scaledSin2Theta[i] = trial_fixture::Scaled(x);
  }
  job.obs.lineCount = i;
  job.par.USE = i;
  job.par.IQ = i - 3;
  job.obs.scaledTestLimit = job.obs.scaledSin2Theta[i] + 60;
  job.run.crystalSystem = kMonoclinic;
  job.run.autoMode = 1;
  job.run.volumeStage = 1;
  job.run.volumeChoice = 1;
  job.run.trialVolume = 1000.0f;  // the half volume of the first pass
  job.run.fullVolume = 2000.0f;
  job.run.summaryStarted = 1;
  job.run.storedAtStageEnd = 99;
  return job;
}

// ---- Entry ----------------------------------------------------------------------

TEST(TrialDriver, InterruptKeyStopsBeforeAnythingIsWritten) {
  for (std::int16_t key : {std::int16_t{'I'}, std::int16_t{'i'}}) {
    JobState job = MonoclinicJob(12);
    job.run.crystalSystem = kCubic;
    CapturedOutput cap;
    cap.keyboard.keys = {key};
    EXPECT_THROW(RunTrialStage(job, cap.out), StopRequested);
    EXPECT_EQ(cap.longOut.Text(), "");
    EXPECT_EQ(cap.condensed.Text(), "");
    EXPECT_EQ(cap.screen.Text(), "");
  }
}

TEST(TrialDriver, OtherKeyIsTakenAndIgnored) {
  JobState job = MonoclinicJob(12);
  job.run.crystalSystem = kCubic;
  CapturedOutput cap;
  cap.keyboard.keys = {'x', 'I'};
  RunTrialStage(job, cap.out);
  EXPECT_EQ(cap.keyboard.polls, 1);
  EXPECT_EQ(cap.keyboard.keys.size(), 1u);  // the "I" waits for the next poll
  EXPECT_NE(cap.longOut.Text().find("** CUBIC test"), std::string::npos);
}

TEST(TrialDriver, EntryLimits) {
  struct Case {
    std::int32_t volumeChoice;
    Real expectedVolume;
  };
  for (const Case c : {Case{0, 1000.0f}, Case{1, 1000.0f}, Case{2, 2000.0f}}) {
    JobState job = MonoclinicJob(12);
    job.run.crystalSystem = kHexagonal;
    job.run.volumeChoice = c.volumeChoice;
    job.run.trialVolume = 1000.0f;
    job.run.fullVolume = 2000.0f;
    job.par.SSQTL = 0.041234f;
    job.lim.minCoefficient = 0.5f;  // whatever an earlier stage left
    CapturedOutput cap;
    RunTrialStage(job, cap.out);
    EXPECT_EQ(job.lim.volumeInEffect, c.expectedVolume);
    EXPECT_FLOAT_EQ(job.lim.minDeterminant,
                    job.lim.lambda6Over64 / (c.expectedVolume * c.expectedVolume));
    EXPECT_EQ(job.lim.scaledSSQTL, 4123);
    EXPECT_FLOAT_EQ(job.lim.generalTestLimit,
                    job.obs.sin2Theta[job.par.USE] + job.par.D1 + job.par.D2);
    // The hexagonal stage holds the raised edge bound while it runs ...
    EXPECT_EQ(job.lim.minCoefficient, job.lim.minCoefficientHex);
    // ... and the next entry restores it.
    job.run.crystalSystem = kCubic;
    RunTrialStage(job, cap.out);
    EXPECT_EQ(job.lim.minCoefficient, job.lim.minCoefficientSaved);
    const std::string heading =
        c.expectedVolume == 1000.0f ? "Max. volume= 1000." : "Max. volume= 2000.";
    EXPECT_NE(cap.screen.Text().find(heading), std::string::npos);
  }
}

TEST(TrialDriver, EveryHighSymmetryAndOrthorhombicStageEndsTheStage) {
  for (std::int32_t system : {kCubic, kTetragonal, kHexagonal, kOrthorhombic}) {
    JobState job = MakeTrialJob({0.0187f, 0.0374f, 0.0561f, 0.0748f, 0.0935f, 0.1122f});
    job.run.crystalSystem = system;
    job.run.summaryStarted = 1;
    job.run.storedAtStageEnd = 99;
    CapturedOutput cap;
    RunTrialStage(job, cap.out);
    EXPECT_GT(job.list.count, 0) << system;
    EXPECT_EQ(job.run.storedAtStageEnd, job.list.count) << system;
    EXPECT_EQ(job.run.summaryStarted, 0) << system;
  }
}

// ---- Monoclinic entry ----------------------------------------------------------------

TEST(TrialDriver, MonoZeroRunsNoTestAndEndsTheMonoclinicTrials) {
  JobState job = MonoclinicJob(12);
  job.par.MONO = 0;
  job.list.count = 3;
  CapturedOutput cap;
  RunTrialStage(job, cap.out);
  EXPECT_EQ(job.run.monoclinicStage, 2);
  EXPECT_EQ(job.par.MONOGAM, 0);
  EXPECT_EQ(job.run.volumeStage, 2);
  EXPECT_EQ(job.list.count, 0);
  EXPECT_EQ(job.run.storedAtStageEnd, 0);
  EXPECT_EQ(job.run.summaryStarted, 0);
  EXPECT_EQ(cap.longOut.Text(), "");
  EXPECT_EQ(cap.screen.Text(), "");
  // The summary calls again while the stage counter is below 3: stage 3
  // ends the trials at once.
  RunTrialStage(job, cap.out);
  EXPECT_EQ(job.run.monoclinicStage, 3);
  EXPECT_EQ(cap.longOut.Text(), "");
}

TEST(TrialDriver, NegativeMonoWithShortRunsOnlyTheZoneTest) {
  JobState job = MonoclinicJob(12);
  job.par.MONO = -120;
  job.par.SHORT = 1;
  CapturedOutput cap;
  RunTrialStage(job, cap.out);
  const std::string& text = cap.longOut.Text();
  EXPECT_NE(text.find("** MONOCLINIC test"), std::string::npos);
  EXPECT_NE(text.find("Max beta allowed= -120 deg."), std::string::npos);
  EXPECT_EQ(text.find("(020)-search"), std::string::npos);
  EXPECT_NE(cap.screen.Text().find("Monoclinic dominant zone test"), std::string::npos);
  EXPECT_EQ(job.run.monoclinicStage, 2);
  EXPECT_EQ(job.par.MONO, -120);  // the sign is given back
  EXPECT_EQ(job.par.SHORT, 0);
  EXPECT_EQ(job.par.MONOGAM, 1);
  EXPECT_EQ(job.run.volumeStage, 1);
  EXPECT_EQ(job.run.storedAtStageEnd, job.list.count);

  // The next call ends the monoclinic trials without the general test.
  CapturedOutput next;
  RunTrialStage(job, next.out);
  EXPECT_EQ(job.run.monoclinicStage, 3);
  EXPECT_EQ(job.par.MONOGAM, 0);
  EXPECT_EQ(job.run.volumeStage, 2);
  EXPECT_EQ(next.longOut.Text(), "");
}

TEST(TrialDriver, NegativeMonoWithoutShortRunsTheGeneralTest) {
  JobState job = MonoclinicJob(12);
  job.par.MONO = -120;
  job.par.SHORT = 0;
  job.run.autoMode = 0;
  job.run.volumeStage = 0;
  CapturedOutput cap;
  RunTrialStage(job, cap.out);
  const std::string& text = cap.longOut.Text();
  EXPECT_NE(text.find("Max beta allowed= -120 deg."), std::string::npos);
  EXPECT_EQ(text.find("(020)-search"), std::string::npos);
  EXPECT_EQ(cap.screen.Text().find("Monoclinic dominant zone test"), std::string::npos);
  EXPECT_NE(text.find("Selected base lines (1,2,3,4) (1,2,3,5) (1,2,4,5)"), std::string::npos);
  EXPECT_EQ(job.run.monoclinicStage, 3);
  EXPECT_EQ(job.par.MONO, 120);   // the general test runs with |MONO|
  EXPECT_EQ(job.par.MONOGAM, 1);  // one base-line set per call
  EXPECT_EQ(job.run.baseSetCounter, 2);
  EXPECT_EQ(job.run.storedAtStageEnd, job.list.count);
}

TEST(TrialDriver, TooFewLinesForMonoclinicTest) {
  JobState job = MonoclinicJob(7);
  job.par.MONO = 135;
  job.list.count = 2;
  CapturedOutput cap;
  RunTrialStage(job, cap.out);
  EXPECT_EQ(cap.longOut.Text(), " Too few lines for monoclinic test ");
  EXPECT_EQ(cap.condensed.Text(), " Too few lines for monoclinic test ");
  EXPECT_EQ(cap.screen.Text(), " Too few lines for monoclinic test \n");
  EXPECT_EQ(job.run.triclinicStage, 5);
  EXPECT_EQ(job.run.monoclinicStage, 0);
  EXPECT_EQ(job.list.count, 0);
  // No end-of-stage step.
  EXPECT_EQ(job.run.storedAtStageEnd, 99);
  EXPECT_EQ(job.run.summaryStarted, 1);
}

// ---- Triclinic entry ----------------------------------------------------------------

TEST(TrialDriver, TooFewLinesForTriclinicTests) {
  JobState job = MonoclinicJob(9);
  job.run.triclinicStage = 2;
  CapturedOutput cap;
  RunTrialStage(job, cap.out);
  EXPECT_EQ(cap.longOut.Text(), " Too few lines for triclinic tests ");
  EXPECT_EQ(cap.condensed.Text(), " Too few lines for triclinic tests ");
  EXPECT_EQ(cap.screen.Text(), " Too few lines for triclinic tests \n");
  EXPECT_EQ(job.run.triclinicStage, 6);
  EXPECT_EQ(job.run.crystalSystem, kMonoclinic);
  EXPECT_EQ(job.run.storedAtStageEnd, 99);
}

TEST(TrialDriver, TriclinicSkippedAfterHigherSymmetryInDolva97) {
  JobState job = MonoclinicJob(12);
  job.run.triclinicStage = 2;
  job.run.mode97 = 1;
  job.run.nonTriclinicSolutions = 1;
  CapturedOutput cap;
  RunTrialStage(job, cap.out);
  EXPECT_EQ(job.run.triclinicSkipped, 1);
  EXPECT_EQ(cap.longOut.Text(), "");
  EXPECT_EQ(cap.screen.Text(), "");
  EXPECT_EQ(job.run.triclinicStage, 2);
}

TEST(TrialDriver, FirstTriclinicEntryRunsTheZonePart) {
  JobState job = MonoclinicJob(12);
  job.run.triclinicStage = 2;
  job.run.triclinicStep = 1;
  job.list.count = 4;
  CapturedOutput cap;
  RunTrialStage(job, cap.out);
  EXPECT_EQ(cap.longOut.Text().rfind("** TRICLINIC test ***************** Max. volume= 1000.\n", 0),
            0u);
  EXPECT_EQ(cap.screen.Text().rfind("** TRICLINIC test ***************** Max. volume= 1000.\n", 0),
            0u);
  EXPECT_NE(cap.longOut.Text().find("Triclinic dominant zone test"), std::string::npos);
  EXPECT_EQ(job.run.crystalSystem, kTriclinic);
  EXPECT_EQ(job.run.triclinicStage, 2);
  EXPECT_EQ(job.run.triclinicStep, 2);
  EXPECT_EQ(job.run.triclinicComplete, 0);
  EXPECT_EQ(job.run.storedAtStageEnd, job.list.count);
  EXPECT_EQ(job.run.summaryStarted, 0);
}

TEST(TrialDriver, SixLineTestStartsAndContinues) {
  JobState job = MonoclinicJob(12);
  job.run.triclinicStage = 2;
  job.run.triclinicStep = 2;
  job.list.count = 4;
  CapturedOutput cap;
  RunTrialStage(job, cap.out);
  EXPECT_EQ(job.run.triclinicStage, 3);
  EXPECT_EQ(job.run.triclinicStep, 3);
  EXPECT_EQ(job.run.crystalSystem, kTriclinic);
  EXPECT_EQ(job.run.storedAtStageEnd, job.list.count);
  EXPECT_EQ(job.run.summaryStarted, 0);
  // triclinicStage 3 continues the test whatever crystalSystem says.
  job.run.crystalSystem = kCubic;
  job.run.summaryStarted = 1;
  CapturedOutput next;
  RunTrialStage(job, next.out);
  EXPECT_EQ(next.longOut.Text().find("CUBIC"), std::string::npos);
  EXPECT_EQ(job.run.storedAtStageEnd, job.list.count);
  EXPECT_EQ(job.run.summaryStarted, 0);
}

}  // namespace
}  // namespace dolva
