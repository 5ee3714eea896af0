// A pass of the job loop starts the trials of the job afresh, whatever the
// earlier pass left behind.
#include <gtest/gtest.h>

#include <string>

#include "input/input_phase.h"
#include "input_test_support.h"
#include "trials/trial_driver.h"

namespace dolva {
namespace {

using testing_support::Contains;
using testing_support::Job;
using testing_support::PhaseFixture;

class PassStart : public PhaseFixture, public testing::Test {};

// With OS1=0 no orthorhombic stage runs before the monoclinic trials of the
// next pass.  A cell reported after the first base-line set of the general
// monoclinic test leaves the set counter at the second set; the next pass
// must still begin with set (1,2,3,4) and its heading.
TEST_F(PassStart, ANewPassStartsTheMonoclinicBaseLineSetsAgain) {
  ASSERT_EQ(RunJob(Job("OS1=0,END*")), InputOutcome::kOk);
  job.run.baseSetCounter = 2;  // the general test stopped after set 1
  ASSERT_EQ(RunAgain(), InputOutcome::kOk);
  EXPECT_EQ(job.run.baseSetCounter, 0);

  sinks.longOut.Clear();
  job.run.crystalSystem = kMonoclinic;
  job.run.monoclinicStage = 2;  // the next call is the general test
  RunTrialStage(job, out);
  EXPECT_TRUE(Contains(sinks.longOut, "Selected base lines (1,2,3,4) (1,2,3,5) (1,2,4,5)"))
      << sinks.longOut.Text();
  EXPECT_EQ(job.run.baseSetCounter, 2);  // set 1 done, set 2 next
}

}  // namespace
}  // namespace dolva
