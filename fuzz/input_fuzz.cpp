// libFuzzer target: arbitrary bytes as the input data file.  They go through
// the title and data-line reader, the control-card parser and the whole input
// phase, twice on the same job state (the second pass reads the rewound
// file, as the job loop does), and, for a job that is set up, through the
// cubic trial stage when its index limits keep it cheap.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "input/input_file.h"
#include "input/input_phase.h"
#include "input/job_state.h"
#include "report/destinations.h"
#include "trials/trial_driver.h"

namespace {

// Index limits up to which one cubic stage stays well below a millisecond.
constexpr std::int32_t kCheapIndexLimit = 12;

bool CubicStageIsCheap(const dolva::JobState& job) {
  const dolva::ControlParameters& par = job.par;
  const auto small = [](std::int32_t v) { return v <= kCheapIndexLimit; };
  return small(par.KH) && small(par.KK) && small(par.KL) && small(par.KS) &&
         job.run.triclinicStage != 2 && job.run.triclinicStage != 3;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  dolva::InputFile in;
  in.OpenText(std::move(text));

  dolva::StringSink longOut;
  dolva::StringSink condensed;
  dolva::StringSink screen(true);
  dolva::NoKeyboard console;
  dolva::Destinations out{longOut, condensed, screen, console};

  auto job = std::make_unique<dolva::JobState>();
  const dolva::InputOutcome first = dolva::RunInputPhase(*job, out, in);

  // A second pass on the same state, from the start of the file, into
  // destinations of its own.
  dolva::StringSink longOut2;
  dolva::StringSink condensed2;
  dolva::StringSink screen2(true);
  dolva::Destinations out2{longOut2, condensed2, screen2, console};
  in.Rewind();
  const dolva::InputOutcome second = dolva::RunInputPhase(*job, out2, in);
  // Every pass reads the same job: neither the outcome nor the echo can change.
  if (first != second) std::abort();
  if (longOut.Text() != longOut2.Text() || condensed.Text() != condensed2.Text()) std::abort();

  if (second == dolva::InputOutcome::kOk) {
    job->run.crystalSystem = dolva::kCubic;
    if (CubicStageIsCheap(*job)) dolva::RunTrialStage(*job, out2);
  }
  return 0;
}
