// The end-of-trial summary: after every trial stage the stored trial forms
// go to the evaluation one at a time, best first; when none is left the
// summary chooses what the trials do next (the next crystal system, the same
// system again at the full volume, the next monoclinic or triclinic step) or
// ends the job.
#include "summary/trial_summary.h"

#include <cassert>
#include <cstdint>

namespace dolva {
namespace {

// The high-symmetry systems are tried in the order
// cubic -> tetragonal -> hexagonal -> orthorhombic -> monoclinic.
std::int32_t NextSystem(std::int32_t system) {
  switch (system) {
    case kCubic:
      return kTetragonal;
    case kTetragonal:
      return kHexagonal;
    case kHexagonal:
      return kOrthorhombic;
    default:
      return kMonoclinic;
  }
}

int ListCapacity(std::int32_t system) {
  return system == kTriclinic ? kTriclinicListCapacity : kTrialListCapacity;
}

// Loads the quadratic form of entry i.  The list holds the orthorhombic and
// monoclinic diagonal terms in descending order, so P1 gets the smallest.
void LoadEntry(JobState& job, int i) {
  const Array1<Real, 7>& e = job.list.entry[i];
  Array1<Real, 6>& p = job.form.P;
  switch (job.run.crystalSystem) {
    case kCubic:
      p[1] = e[1];
      break;
    case kTetragonal:
    case kHexagonal:
      p[1] = e[1];  // A
      p[2] = e[2];  // C, the l^2 coefficient
      break;
    case kOrthorhombic:
      p[1] = e[3];
      p[2] = e[2];
      p[3] = e[1];
      break;
    case kMonoclinic:
      p[1] = e[3];
      p[2] = e[2];
      p[3] = e[1];
      p[4] = e[4];  // the h.l term
      break;
    case kTriclinic:
      p[1] = e[1];
      p[2] = e[2];
      p[3] = e[3];
      p[4] = e[5];  // A13
      p[5] = e[4];  // A12
      p[6] = e[6];  // A23
      break;
    default:
      break;
  }
}

// Three destinations in the order long output file, condensed, screen.
void ToAll(Destinations& out, const Rec& r) {
  out.longOut.Write(r);
  out.condensed.Write(r);
  out.screen.Write(r);
}

std::int32_t CloseTriclinicTrials(JobState& job, Destinations& out) {
  RunState& run = job.run;
  if (run.triclinicComplete != 0) return kRunTrialsAgain;  // the six-line test goes on
  if (run.triclinicStage != 3) {
    // " End of triclinic dominant zone test "
    ToAll(out, Rec().T(" End of triclinic dominant zone test "));
    return kRunTrialsAgain;
  }
  // " End of triclinic test "
  ToAll(out, Rec().T(" End of triclinic test "));
  if (run.mode97 == 0) return kEndOfJob;

  // Automatic DOLVA97 run: the requirements asked of the last pass are
  // relaxed step by step; report what the last pass reached.
  run.meritOverridePending = 0;
  run.nixOverridePending = 0;
  run.meritOverride -= 1;
  if (run.meritOverride > 0) {
    // " Max. De Wolff figure of merit found =", I5
    ToAll(out, Rec().T(" Max. De Wolff figure of merit found =").I(run.meritOverride, 5));
  } else if (run.nixAsGiven > job.par.NIX) {
    // " Min. number of unindexed lines among the first ", /, I5, " lines = ", I5
    ToAll(out, Rec()
                   .T(" Min. number of unindexed lines among the first ")
                   .Slash()
                   .I(job.par.USE, 5)
                   .T(" lines = ")
                   .I(run.nixAsGiven, 5));
  }
  return kEndOfJob;
}

}  // namespace

std::int32_t SummarizeTrials(JobState& job, Destinations& out) {
  RunState& run = job.run;
  TrialSolutionList& list = job.list;

  job.form.P[1] = 0.0f;
  job.form.P[2] = 0.0f;
  job.form.P[3] = 0.0f;

  // The system of the stage is taken at the first call after the stage; the
  // evaluation may have changed crystalSystem while testing for higher
  // metric symmetry, and every call puts it back.
  if (run.summaryStarted == 0) {
    run.stageSystem = run.crystalSystem;
    run.summaryStarted = 1;
  }
  run.crystalSystem = run.stageSystem;

  if (list.count > 0) {
    // Entries go out in list order, entry 1 (the best) first.
    const int i = run.storedAtStageEnd - list.count + 1;
    if (i >= 1 && i <= ListCapacity(run.crystalSystem)) {
      list.count -= 1;
      run.refinementCycles = 3;
      LoadEntry(job, i);
      return kEvaluate;
    }
    // A count that does not match the stage's stored entries hands out
    // nothing: the list counts as empty.
    list.count = 0;
  }

  switch (run.crystalSystem) {
    case kCubic:
    case kTetragonal:
    case kHexagonal:
    case kOrthorhombic:
      if (run.volumeChoice == 0) {
        run.crystalSystem = NextSystem(run.crystalSystem);
      } else if (run.volumeChoice == 1) {
        run.volumeChoice = 2;  // the same system once more at the full volume
      } else {
        run.volumeChoice = 1;
        run.crystalSystem = NextSystem(run.crystalSystem);
      }
      return kRunTrialsAgain;
    case kMonoclinic:
      // The (020)-search, the zone part or a further base-line set of the
      // general test comes next.
      if (run.monoclinicStage < 3 || job.par.MONOGAM != 0) return kRunTrialsAgain;
      if (run.autoMode != 1) RunDifferenceAnalysis(job, out);
      return kEndOfJob;
    case kTriclinic:
      return CloseTriclinicTrials(job, out);
    default:
      assert(false && "crystal system code outside 1..6");
      return kEndOfJob;
  }
}

}  // namespace dolva
