// The input phase run at the start of every pass.
#pragma once

#include <cstdint>

#include "input/input_file.h"
#include "input/job_state.h"
#include "report/destinations.h"

namespace dolva {

enum class InputOutcome {
  kOk,            // the job is set up; the trials can run
  kEndOfFile,     // the file ended before the title or before the card's END*
  kCardRejected,  // the control card was rejected (error block written)
  kUnusable,      // the job cannot be run (message written)
};

// Reads the job from the start of the file, applies defaults, run mode and
// overrides, converts to sin^2(theta), checks the base lines, derives the
// limits and echoes the settings.  Rewinds the file.
InputOutcome RunInputPhase(JobState& job, Destinations& out, InputFile& in);

}  // namespace dolva
