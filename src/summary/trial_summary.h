// The end-of-trial summary and the difference analysis.
#pragma once

#include <cstdint>

#include "input/job_state.h"
#include "report/destinations.h"

namespace dolva {

// Returns kEvaluate, kRunTrialsAgain or kEndOfJob.
std::int32_t SummarizeTrials(JobState& job, Destinations& out);

void RunDifferenceAnalysis(const JobState& job, Destinations& out);

}  // namespace dolva
