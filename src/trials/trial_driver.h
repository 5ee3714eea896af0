// The trial driver: one call runs one stage of the trials.
#pragma once

#include "input/job_state.h"
#include "report/destinations.h"

namespace dolva {

void RunTrialStage(JobState& job, Destinations& out);

// The end-of-stage step shared by every stage.
void EndOfStage(JobState& job);

}  // namespace dolva
