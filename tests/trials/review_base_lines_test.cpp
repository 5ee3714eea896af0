// Base lines of the orthorhombic and monoclinic trials: a selected line above
// the test lines, and the minors that the three- and four-line solvers keep
// between the trials of one base-line set.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "report/format.h"
#include "trials/indexing_test.h"
#include "trials/monoclinic_trials.h"
#include "trials/orthorhombic_trials.h"
#include "trials/solution_list.h"
#include "trials/stages.h"
#include "trials/trial_fixture.h"

namespace dolva {
namespace {

using trial_fixture::CapturedOutput;

// The observed list `lines` with the first `use` of them as test lines.
JobState JobWithTestLines(const std::vector<Real>& lines, std::int32_t use, std::int32_t system) {
  JobState job;
  const auto n = static_cast<std::int32_t>(lines.size());
  for (std::int32_t i = 1; i <= n; ++i) {
    job.obs.sin2Theta[i] = lines[static_cast<std::size_t>(i - 1)];
    job.obs.scaledSin2Theta[i] = trial_fixture::Scaled(job.obs.sin2Theta[i]);
  }
  job.obs.lineCount = n;
  job.par.USE = use;
  job.par.IQ = use - 3;
  job.obs.scaledTestLimit = job.obs.scaledSin2Theta[use] + 60;
  job.par.SELECT = 0;
  job.par.MONO = 135;
  job.par.MONOSET = 7;
  job.run.crystalSystem = system;
  const double beta = 135.0 * 0.0174533;
  job.lim.betaLimit = static_cast<Real>(4.0 * std::cos(beta) * std::cos(beta));
  trial_fixture::SetTolerances(job, job.par.D1, job.par.D2, job.par.SSQTL);
  trial_fixture::SetCellLimits(job, job.par.WAVE, job.par.CEM, 1000.0f);
  job.run.adaptiveVolumeLimit = job.lim.minDeterminant;
  return job;
}

// Sorted distinct values of Q = A h^2 + B k^2 + C l^2 + D hl below 0.3
// (h < 0 only with l > 0).
std::vector<Real> PatternLines(double a, double b, double c, double d, int lmax, int count) {
  std::vector<double> q;
  for (int h = -8; h <= 8; ++h)
    for (int k = 0; k <= 8; ++k)
      for (int l = 0; l <= lmax; ++l) {
        if ((h == 0 && k == 0 && l == 0) || (l == 0 && h < 0)) continue;
        const double v = a * h * h + b * k * k + c * l * l + d * h * l;
        if (v < 0.3) q.push_back(v);
      }
  std::sort(q.begin(), q.end());
  std::vector<Real> lines;
  for (double v : q) {
    if (!lines.empty() && v - static_cast<double>(lines.back()) < 1e-6) continue;
    lines.push_back(static_cast<Real>(v));
    if (static_cast<int>(lines.size()) == count) break;
  }
  return lines;
}

bool Holds(const JobState& job, std::int32_t k, std::initializer_list<double> fields) {
  for (std::int32_t i = 1; i <= job.list.count; ++i) {
    if (job.list.indexedCount[i] != k) continue;
    bool same = true;
    std::int32_t f = 1;
    for (double x : fields)
      same = same && std::fabs(static_cast<double>(job.list.entry[i][f++]) - x) < 2e-6;
    if (same) return true;
  }
  return false;
}

// ---- A selected base line above the test lines ------------------------------------

TEST(SelectedBaseLine, OrthorhombicTripleTakesALineAboveTheTestLines) {
  // The first 13 lines are the zone hk0 of A = 0.0213, B = 0.0149; line 14,
  // (0,0,1) with C = 0.25, lies above the 12 test lines.  Only the triples
  // (14,1,2), (14,1,3), (14,2,3) can give C.
  std::vector<Real> lines = PatternLines(0.0213, 0.0149, 0.0, 0.0, 0, 13);
  ASSERT_EQ(lines.size(), 13u);
  lines.push_back(0.25f);
  JobState job = JobWithTestLines(lines, 12, kOrthorhombic);
  job.par.SELECT = 14;
  CapturedOutput cap;
  RunOrthorhombicMainTest(job, cap.out);
  EXPECT_TRUE(Holds(job, 12, {0.25, 0.0213, 0.0149}));
  EXPECT_EQ(job.run.baseSetCounter, 0);
}

TEST(SelectedBaseLine, MonoclinicSetTakesALineAboveTheTestLines) {
  // Lines 1-4 are (1,0,0) (0,1,0) (0,0,1) (-1,0,1); line 14 repeats (-1,0,1)
  // above the 12 test lines, so the first set (14,1,2,3) gives the form.
  std::vector<Real> lines = PatternLines(0.0075, 0.009, 0.012, 0.004, 8, 16);
  lines[13] = lines[3];
  JobState job = JobWithTestLines(lines, 12, kMonoclinic);
  job.par.SELECT = 14;
  job.par.MONOGAM = 1;
  CapturedOutput cap;
  EXPECT_EQ(RunGeneralMonoclinicTest(job, cap.out), GeneralTestResult::kStageEnded);
  EXPECT_EQ(job.run.baseSetCounter, 2);
  EXPECT_TRUE(Holds(job, 12, {0.012, 0.009, 0.0075, 0.004}));
  EXPECT_GE(job.run.monoclinicGeneralSolutions, 1);
}

// ---- Kept minors against a solve from scratch --------------------------------------
//
// The stages raise the refresh flags only for the triples that pass the skip
// rules.  The references below walk the same trials with a fresh solver for
// every solve; with LIST set every accepted trial is written to the screen,
// so equal screens and lists show that no kept minor was stale.

void ShowOrthorhombic(Destinations& out, std::int32_t k, Real a, Real b, Real c) {
  out.screen.Write(Rec()
                       .T(" Orthorhombic test.K=")
                       .I(k, 3)
                       .T(" XYZ=")
                       .F(static_cast<double>(a), 10, 6)
                       .F(static_cast<double>(b), 10, 6)
                       .F(static_cast<double>(c), 10, 6));
}

void ReferenceOrthorhombicMainTest(JobState& job, Destinations& out) {
  const ControlParameters& par = job.par;
  std::int32_t counter = 1;
  BaseLineTriple lines;
  while (NextBaseLineTriple(counter, par.SELECT, lines)) {
    const Real q1 = job.obs.sin2Theta[lines.i1], q2 = job.obs.sin2Theta[lines.i2],
               q3 = job.obs.sin2Theta[lines.i3];
    IndexTriple t1{};
    while (NextOrderedIndices(par.OH1, par.OK1, par.OL1, par.OS1, 0, t1)) {
      IndexTriple t2{};
      while (NextIndependentIndices(par.OH2, par.OK2, par.OL2, par.OS2, 1, t2)) {
        if (!OrthorhombicSecondLineAllowed(t1, t2)) continue;
        IndexTriple t3{};
        while (NextIndependentIndices(par.OH3, par.OK3, par.OL3, par.OS3, 1, t3)) {
          if (!OrthorhombicThirdLineAllowed(t2, t3)) continue;
          ThreeLineSolver fresh;
          Real a = 0, b = 0, c = 0;
          if (!SolveThreeLines(job, t1, t2, t3, q1, q2, q3, fresh, a, b, c)) continue;
          if (a * b * c < job.lim.minDeterminant) continue;
          const std::int32_t k = CountIndexedOrthorhombic(job, a, b, c);
          if (k < par.IQ) continue;
          ShowOrthorhombic(out, k, a, b, c);
          StoreTrialSolution(job.list, k, kOrthorhombic, a, b, c);
        }
      }
    }
  }
}

void ExpectSameLists(const TrialSolutionList& x, const TrialSolutionList& y) {
  ASSERT_EQ(x.count, y.count);
  for (std::int32_t i = 1; i <= x.count; ++i) {
    EXPECT_EQ(x.indexedCount[i], y.indexedCount[i]) << i;
    for (std::int32_t f = 1; f <= 5; ++f) EXPECT_EQ(x.entry[i][f], y.entry[i][f]) << i << " " << f;
  }
}

TEST(KeptMinors, OrthorhombicMainTestSolvesAsFromScratch) {
  // A low IQ lets many trials through, from every triple of the table.
  JobState job =
      JobWithTestLines(PatternLines(0.023734, 0.015436, 0.009507, 0.0, 8, 12), 12, kOrthorhombic);
  job.par.IQ = 7;
  job.par.LIST = 1;
  JobState reference = job;
  CapturedOutput cap, refCap;
  RunOrthorhombicMainTest(job, cap.out);
  ReferenceOrthorhombicMainTest(reference, refCap.out);
  const std::string& screen = cap.screen.Text();
  EXPECT_GT(std::count(screen.begin(), screen.end(), '\n'), 20);
  EXPECT_EQ(screen, refCap.screen.Text());
  ExpectSameLists(job.list, reference.list);
}

void ReferenceMonoclinicBaseSet(JobState& job, Destinations& out, const MonoclinicBaseSet& set) {
  const ControlParameters& par = job.par;
  std::array<Real, 4> q{};
  for (std::size_t i = 0; i < 4; ++i) q[i] = job.obs.sin2Theta[set.line[i]];
  const bool ordered = q[0] < q[1];
  std::array<IndexTriple, 3> t{};
  while (NextIndependentIndices(par.MH1, par.MK1, par.ML1, par.MS1, 2, t[0])) {
    if (!MonoclinicFirstLineAllowed(t[0])) continue;
    t[1] = IndexTriple{};
    while (NextIndependentIndices(par.MH2, par.MK2, par.ML2, par.MS2, 2, t[1])) {
      if (!MonoclinicLineAllowed(t.data(), 1, ordered, t[1])) continue;
      t[2] = IndexTriple{};
      while (NextIndependentIndices(par.MH3, par.MK3, par.ML3, par.MS3, 2, t[2])) {
        if (!MonoclinicLineAllowed(t.data(), 2, ordered, t[2])) continue;
        IndexTriple t4{};
        while (NextIndependentIndices(par.MH4, par.MK4, par.ML4, par.MS4, 2, t4)) {
          if (!MonoclinicLineAllowed(t.data(), 3, ordered, t4)) continue;
          FourLineSolver fresh;
          MonoclinicTrialForm f;
          if (!SolveFourLines(job, t[0], t[1], t[2], t4, q, fresh, f)) continue;
          const std::int32_t k = CountIndexedMonoclinic(job, f.a, f.b, f.c, f.d);
          if (k < par.IQ) continue;
          AdaptMonoclinicVolumeLimit(job, out, f.p);
          ++job.run.monoclinicGeneralSolutions;
          out.screen.Write(Rec()
                               .T(" Monoclinic test. K=")
                               .I(k, 3)
                               .T(" XYZU=")
                               .F(static_cast<double>(f.a), 10, 6)
                               .F(static_cast<double>(f.b), 10, 6)
                               .F(static_cast<double>(f.c), 10, 6)
                               .F(static_cast<double>(f.d), 10, 6));
          StoreMonoclinicSolution(job.list, k, f.d, f.a, f.b, f.c);
        }
      }
    }
  }
}

TEST(KeptMinors, MonoclinicBaseSetSolvesAsFromScratch) {
  // Set (1,2,3,4) in ascending order and (9,1,2,3) with the selected line
  // first (line 1 then takes no part in the skip rules); smaller limits keep
  // the walk short, a low IQ and the adaptive limit let many trials through.
  struct Case {
    MonoclinicBaseSet set;
  };
  const Case cases[] = {{{{1, 2, 3, 4}}}, {{{9, 1, 2, 3}}}};
  for (const Case& c : cases) {
    JobState job =
        JobWithTestLines(PatternLines(0.0075, 0.009, 0.012, 0.004, 8, 14), 14, kMonoclinic);
    job.par.IQ = 8;
    job.par.LIST = 1;
    job.run.autoMode = 1;
    job.par.MH4 = 1;
    job.par.MK4 = 2;
    job.par.ML4 = 2;
    job.par.MS4 = 3;
    JobState reference = job;
    CapturedOutput cap, refCap;
    RunMonoclinicBaseSet(job, cap.out, c.set);
    ReferenceMonoclinicBaseSet(reference, refCap.out, c.set);
    EXPECT_GT(job.run.monoclinicGeneralSolutions, 25) << c.set.line[0];
    EXPECT_EQ(job.run.monoclinicGeneralSolutions, reference.run.monoclinicGeneralSolutions);
    EXPECT_EQ(job.run.adaptiveVolumeLimit, reference.run.adaptiveVolumeLimit);
    EXPECT_EQ(cap.screen.Text(), refCap.screen.Text());
    EXPECT_EQ(cap.longOut.Text(), refCap.longOut.Text());
    ExpectSameLists(job.list, reference.list);
  }
}

}  // namespace
}  // namespace dolva
