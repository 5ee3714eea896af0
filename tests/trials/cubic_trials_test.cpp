#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "trials/stages.h"
#include "trials/trial_fixture.h"

namespace dolva {
namespace {

using trial_fixture::CapturedOutput;
using trial_fixture::MakeTrialJob;

constexpr Real kA = 0.0187f;  // a = 5.63 A

// Twelve lines A N, N = 1, 2, 3, 4, 5, 6, 8, 9, 10, 11, 12, 13.
JobState CubicJob() {
  JobState job = MakeTrialJob({});
  const int sums[] = {1, 2, 3, 4, 5, 6, 8, 9, 10, 11, 12, 13};
  std::int32_t i = 0;
  for (int n : sums) {
    ++i;
    job.obs.sin2Theta[i] = kA * static_cast<Real>(n);
    job.obs.scaledSin2Theta[i] = trial_fixture::Scaled(job.obs.sin2Theta[i]);
  }
  job.obs.lineCount = job.par.USE = i;
  job.par.IQ = i - 3;
  job.obs.scaledTestLimit = job.obs.scaledSin2Theta[i] + 60;
  job.run.crystalSystem = kCubic;
  return job;
}

int EntriesWithCoefficient(const JobState& job, Real a) {
  int n = 0;
  for (std::int32_t j = 1; j <= job.list.count; ++j) {
    if (std::fabs(job.list.entry[j][1] - a) < 1e-7f) ++n;
  }
  return n;
}

TEST(CubicStage, HeadingOnlyWhenTheSumLimitIsZero) {
  JobState job = CubicJob();
  job.par.KL = 0;
  job.par.KS = 0;
  job.lim.volumeInEffect = 1000.0f;
  CapturedOutput cap;
  RunCubicStage(job, cap.out);
  const std::string block =
      "** CUBIC test ********************* Max. volume= 1000.\n"
      "Selected base lines (1) (2)\n"
      "Base line one.(HKL)-Max=    4    4    0 Max H+K+L=    0";
  EXPECT_EQ(cap.longOut.Text(), block);
  EXPECT_EQ(cap.condensed.Text(), block);
  EXPECT_EQ(cap.screen.Text(), "** CUBIC test ********************* Max. volume= 1000.\n");
  EXPECT_EQ(job.list.count, 0);
  EXPECT_EQ(job.run.storedAtStageEnd, 0);
}

TEST(CubicStage, ListShowsEveryAcceptedTrial) {
  JobState job = CubicJob();
  job.lim.volumeInEffect = 2000.0f;
  job.par.LIST = 1;
  CapturedOutput cap;
  RunCubicStage(job, cap.out);
  // Line 1 as (1,0,0) comes first and indexes all twelve lines.
  EXPECT_EQ(cap.screen.Text().rfind("** CUBIC test ********************* Max. volume= 2000.\n"
                                    "Cubic test.K= 12 X=  0.018700\n",
                                    0),
            0u);
  ASSERT_GT(job.list.count, 0);
  EXPECT_EQ(job.list.indexedCount[1], 12);
  EXPECT_EQ(EntriesWithCoefficient(job, kA), 1);

  job.par.LIST = 0;
  job.list.count = 0;
  CapturedOutput quiet;
  RunCubicStage(job, quiet.out);
  EXPECT_EQ(quiet.screen.Text(), "** CUBIC test ********************* Max. volume= 2000.\n");
}

TEST(CubicStage, SameCoefficientFromTwoTriplesIsStoredOnce) {
  // Line 1 as (2,0,0) and line 2 = 2 A as (2,2,0) give A/4 both.
  JobState job = CubicJob();
  CapturedOutput cap;
  RunCubicStage(job, cap.out);
  EXPECT_EQ(EntriesWithCoefficient(job, kA / 4.0f), 1);
  for (std::int32_t i = 1; i <= job.list.count; ++i) {
    for (std::int32_t j = i + 1; j <= job.list.count; ++j) {
      EXPECT_GE(std::fabs(job.list.entry[i][1] - job.list.entry[j][1]), 0.00005f);
    }
  }
}

TEST(CubicStage, SmallestCoefficient) {
  struct Case {
    const char* what;
    Real minCoefficient, minDeterminant;
    bool stored;
  };
  const Case cases[] = {
      {"A equal to the edge bound is dropped", kA, 0.0f, false},
      {"A above the edge bound", kA * 0.999f, 0.0f, true},
      // The cube root is taken as the power 0.3333, a little above the true
      // cube root: a volume bound of exactly A^3 already drops A.
      {"A^3 equal to the volume bound", 0.0f, kA * kA * kA, false},
      {"A^3 above the volume bound", 0.0f, kA * kA * kA / 1.01f, true},
  };
  for (const Case& c : cases) {
    JobState job = CubicJob();
    job.lim.minCoefficient = c.minCoefficient;
    job.lim.minDeterminant = c.minDeterminant;
    CapturedOutput cap;
    RunCubicStage(job, cap.out);
    EXPECT_EQ(EntriesWithCoefficient(job, kA), c.stored ? 1 : 0) << c.what;
  }
}

}  // namespace
}  // namespace dolva
