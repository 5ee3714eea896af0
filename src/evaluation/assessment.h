// Evaluation of a chosen trial solution: refinement, listing, figures of
// merit, symmetry tests, report and advice.
#pragma once

#include "input/job_state.h"
#include "report/destinations.h"

namespace dolva {

void EvaluateSolution(JobState& job, Destinations& out);

}  // namespace dolva
