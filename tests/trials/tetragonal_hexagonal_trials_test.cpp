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
using trial_fixture::MakeTrialJob;

// The twelve lowest distinct lines s A + l^2 C of a tetragonal or hexagonal form.
JobState UniaxialJob(std::int32_t system, Real a, Real c) {
  std::vector<Real> q;
  for (int h = 0; h <= 6; ++h) {
    for (int k = 0; k <= h; ++k) {
      for (int l = 0; l <= 6; ++l) {
        if (h + k + l == 0) continue;
        const int s = system == kHexagonal ? h * h + h * k + k * k : h * h + k * k;
        q.push_back(a * static_cast<Real>(s) + c * static_cast<Real>(l * l));
      }
    }
  }
  std::sort(q.begin(), q.end());
  JobState job = MakeTrialJob({});
  std::int32_t n = 0;
  for (Real x : q) {
    if (n > 0 && x - job.obs.sin2Theta[n] < 0.001f) continue;
    ++n;
    job.obs.sin2Theta[n] = x;
    job.obs.scaledSin2Theta[n] = trial_fixture::Scaled(x);
    if (n == 12) break;
  }
  job.obs.lineCount = job.par.USE = n;
  job.par.IQ = n - 3;
  job.obs.scaledTestLimit = job.obs.scaledSin2Theta[n] + 60;
  job.run.crystalSystem = system;
  return job;
}

bool Stored(const JobState& job, Real a, Real c) {
  for (std::int32_t j = 1; j <= job.list.count; ++j) {
    const auto& e = job.list.entry[j];
    if (std::fabs(e[1] - a) < 1e-6f && std::fabs(e[2] - c) < 1e-6f && e[3] == e[1]) return true;
  }
  return false;
}

constexpr Real kA = 0.0239f, kC = 0.0122f;

TEST(TetragonalHexagonalStage, Headings) {
  struct Case {
    std::int32_t system;
    const char* heading;
  };
  const Case cases[] = {
      {kTetragonal, "** TETRAGONAL test **************** Max. volume= 1000.\n"},
      {kHexagonal, "** HEXAGONAL test ***************** Max. volume= 1000.\n"},
  };
  for (const Case& c : cases) {
    JobState job = UniaxialJob(c.system, kA, kC);
    job.par.THL = 3;
    job.par.THS = 0;
    job.lim.volumeInEffect = 1000.0f;
    job.list.count = 2;
    CapturedOutput cap;
    RunTetragonalHexagonalStage(job, cap.out, c.system);
    const std::string block = std::string(c.heading) +
                              "Selected base lines (1,2) (1,3) (2,3)\n"
                              "Base line one.(HKL)-Max=    4    4    3 Max H+K+L=    0\n"
                              "Base line two.(HKL)-Max=    4    4    3 Max H+K+L=    0";
    EXPECT_EQ(cap.longOut.Text(), block);
    EXPECT_EQ(cap.condensed.Text(), block);
    EXPECT_EQ(cap.screen.Text(), c.heading);
    // THS = 0 still walks (0,0,l): with those alone nothing is solvable.
    EXPECT_EQ(job.list.count, 0);  // cleared at the start
    EXPECT_EQ(job.run.storedAtStageEnd, 0);
  }
}

TEST(TetragonalHexagonalStage, FindsItsFormAndListsIt) {
  struct Case {
    std::int32_t system;
    const char* label;
  };
  for (const Case& c : {Case{kTetragonal, "Tetragonal test.K= 12 XY=  0.023900  0.012200\n"},
                        Case{kHexagonal, "Hexagonal test.K= 12 XY=  0.023900  0.012200\n"}}) {
    JobState job = UniaxialJob(c.system, kA, kC);
    job.par.LIST = 1;
    job.list.count = 1;
    job.list.indexedCount[1] = 99;  // left over: the stage starts from an empty list
    CapturedOutput cap;
    RunTetragonalHexagonalStage(job, cap.out, c.system);
    EXPECT_NE(cap.screen.Text().find(c.label), std::string::npos) << cap.screen.Text();
    EXPECT_TRUE(Stored(job, kA, kC));
    EXPECT_EQ(job.list.indexedCount[1], 12);
    // Equal forms reached from different pairs are stored once.
    for (std::int32_t i = 1; i <= job.list.count; ++i) {
      for (std::int32_t j = i + 1; j <= job.list.count; ++j) {
        const auto &x = job.list.entry[i], &y = job.list.entry[j];
        EXPECT_TRUE(std::fabs(x[1] - y[1]) >= 0.00005f || std::fabs(x[2] - y[2]) >= 0.00005f);
      }
    }
  }
}

TEST(TetragonalHexagonalStage, BoundsOfTheHexagonalCell) {
  struct Case {
    const char* what;
    std::int32_t system;
    Real minCoefficientFactor;  // minCoefficient = factor * A
    Real determinantFactor;     // minDeterminant = factor * A A C
    bool stored;
  };
  const Case cases[] = {
      {"tetragonal, A*A*C above the bound", kTetragonal, 0.0f, 0.7f, true},
      {"hexagonal, A*A*C below 16/9 of the bound", kHexagonal, 0.0f, 0.7f, false},
      {"hexagonal, A*A*C above 16/9 of the bound", kHexagonal, 0.0f, 0.5f, true},
      {"tetragonal, A above minCoefficient", kTetragonal, 0.9f, 0.0f, true},
      {"hexagonal, A below 4/3 minCoefficient", kHexagonal, 0.9f, 0.0f, false},
      {"hexagonal, A above 4/3 minCoefficient", kHexagonal, 0.7f, 0.0f, true},
  };
  // C above A, so that the edge bounds decide on A alone.
  constexpr Real a = 0.0122f, cc = 0.0239f;
  for (const Case& c : cases) {
    JobState job = UniaxialJob(c.system, a, cc);
    job.lim.minCoefficient = c.minCoefficientFactor * a;
    job.lim.minCoefficientHex = job.lim.minCoefficient * 4.0f / 3.0f;
    job.lim.minDeterminant = c.determinantFactor * a * a * cc;
    CapturedOutput cap;
    RunTetragonalHexagonalStage(job, cap.out, c.system);
    EXPECT_EQ(Stored(job, a, cc), c.stored) << c.what;
  }
}

}  // namespace
}  // namespace dolva
