// The trial stages that the driver runs.  Each writes its own heading lines
// and stores the forms it accepts in the trial solution list.
#pragma once

#include <cstdint>

#include "input/job_state.h"
#include "report/destinations.h"

namespace dolva {

// Cubic stage, complete in one call (ends with the end-of-stage step).
void RunCubicStage(JobState& job, Destinations& out);
// Tetragonal (system 2) or hexagonal (system 4) stage, complete in one call.
void RunTetragonalHexagonalStage(JobState& job, Destinations& out, std::int32_t system);
// Orthorhombic stage: dominant-zone test and main test, complete in one call.
void RunOrthorhombicStage(JobState& job, Destinations& out);

// Density window test on the size measure P = lambda^6/(64 V^2).
bool PassesDensityWindow(const JobState& job, Real p);

// Monoclinic stage 1: the header and, unless MONO < 0, the (020)-search.
// true when a solution with K >= USE - 1 was found.
bool RunMonoclinic020Search(JobState& job, Destinations& out);
// Monoclinic stage 2: the dominant-zone test.
void MonoclinicZoneTest(JobState& job, Destinations& out);
// Monoclinic stages 3 and up: the general four-line test.
enum class GeneralTestResult { kStageEnded, kSetsExhausted };
GeneralTestResult RunGeneralMonoclinicTest(JobState& job, Destinations& out);

// Triclinic: the dominant-zone test (first entry) and the six-line test.
void TriclinicZoneTest(JobState& job, Destinations& out);
void StartSixLineTest(JobState& job, Destinations& out);
void ContinueSixLineTest(JobState& job, Destinations& out);

}  // namespace dolva
