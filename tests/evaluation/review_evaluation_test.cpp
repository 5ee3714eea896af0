#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "evaluation/assessment.h"
#include "evaluation/calculated_lines.h"
#include "evaluation/line_listing.h"

namespace dolva {
namespace {

// With no spread in 2theta over all lines the figures of merit stop before
// the M(n) block: no closing lines, all unindexed lines reported as the
// test count, and worthPrinting kept even with the copy switch on.
TEST(ListingEarlyEnd, NoSpreadInTwoThetaEndsBeforeTheClosingLines) {
  ObservedPattern obs;
  ControlParameters par;
  LineTable table;
  obs.lineCount = 21;
  for (int i = 1; i <= 21; ++i) obs.sin2Theta[i] = 0.005f * static_cast<Real>(i);
  for (int i = 1; i <= 20; ++i) {
    LineEntry& e = table.entry[++table.count];
    e.q = obs.sin2Theta[i] - 0.0001f;
    e.h = i;
    e.useFlag = 1;
  }
  PassRange range;
  range.qLast = obs.sin2Theta[21];
  range.q20 = obs.sin2Theta[20];
  range.qMax = range.qLast + 2.0f * par.D2;
  LineCounts counts;
  counts.calcCount20 = 25;
  counts.calcCountAll = 0;  // no distinct calculated line counted up to the last line
  StringSink longOut, condensed, screen;
  NoKeyboard keyboard;
  Destinations out{longOut, condensed, screen, keyboard};
  const MeritResult r =
      ListIndexedLines(obs, par, 1.5405981f, table, range, counts, false, true, out);
  EXPECT_EQ(r.mTest, 20);
  EXPECT_EQ(r.unindexedInTest, 1);  // line 21 lies beyond q20 but counts here
  EXPECT_EQ(r.worthPrinting, 1);
  const std::string& text = condensed.Text();
  EXPECT_NE(text.find("M( 20)=  20"), std::string::npos);
  EXPECT_EQ(text.find("M( 21)"), std::string::npos);
  EXPECT_EQ(text.find("cf. J.Appl.Crystallogr."), std::string::npos);
  EXPECT_EQ(text.find("Lines are unindexed"), std::string::npos);
  EXPECT_EQ(text.find("M-test="), std::string::npos);
  EXPECT_EQ(longOut.Text(), "");
}

// An orthorhombic cell whose a and b coefficients differ by less than the
// metric-symmetry tolerance: it meets the requirements, is taken as
// tetragonal, and the tetragonal cell leaves lines unindexed.  Only the
// advice of the good orthorhombic result is given.
TEST(GoodOrthorhombic, FailedTetragonalAttemptStillGivesTheAdvice) {
  const Real lambda = 1.5405981f;
  Array1<Real, 6> truth;
  truth[1] = 0.0200f;
  truth[2] = 0.0201f;
  truth[3] = 0.0450f;
  std::vector<Real> q;
  std::int32_t h = 0, k = 0, l = 0;
  Real qc = 0;
  while (NextReflection(kOrthorhombic, {4, 4, 3}, truth, h, k, l, qc) != 0)
    if (qc < 0.36f) q.push_back(qc);
  std::sort(q.begin(), q.end());
  JobState job;
  ObservedPattern& o = job.obs;
  for (Real v : q) {
    if (o.lineCount == 30) break;
    if (o.lineCount > 0 && v - o.sin2Theta[o.lineCount] < 0.00005f) continue;
    ++o.lineCount;
    o.sin2Theta[o.lineCount] = o.savedSin2Theta[o.lineCount] = v;
  }
  o.savedLineCount = o.lineCount;
  o.wavelength = lambda;
  job.par.WAVE = lambda;
  job.lim.volumeInEffect = 2000.0f;
  job.run.crystalSystem = kOrthorhombic;
  job.run.refinementCycles = 3;
  job.run.autoMode = 1;
  for (int i = 1; i <= 3; ++i) job.form.P[i] = truth[i];
  StringSink longOut, condensed, screen{true};
  NoKeyboard keyboard;
  Destinations out{longOut, condensed, screen, keyboard};
  EvaluateSolution(job, out);

  const RunState& run = job.run;
  EXPECT_EQ(run.evaluationResult, 2);
  EXPECT_EQ(run.solutionReported, 1);
  EXPECT_EQ(run.plausibleSolutions, 0);
  EXPECT_EQ(run.cycleCount, 1);
  EXPECT_EQ(run.crystalSystem, kTetragonal);  // no restore after the advice
  EXPECT_EQ(run.nixOverridePending, 1);
  EXPECT_EQ(run.nixOverride, 0);
  EXPECT_EQ(run.meritOverridePending, 0);
  // The symmetry message goes to the long output file; the copy switch
  // never came on, so the condensed file holds the advice alone.
  EXPECT_NE(longOut.Text().find("Test of tetragonal symmetry"), std::string::npos);
  EXPECT_EQ(longOut.Text().find("This may be the solution"), std::string::npos);
  EXPECT_EQ(longOut.Text().find("Any common factor"), std::string::npos);
  EXPECT_EQ(screen.Text(), "");
  const std::string advice =
      "\n"
      "As a test you may decrease the parameter NIX \n"
      "(unless it is already 0) \n"
      "or increase the parameter MERIT above    99\n"
      "...or perhaps this was the best solution...";
  EXPECT_EQ(condensed.Text().substr(0, advice.size()), advice);
  EXPECT_EQ(condensed.Text().find("SST-OBS"), std::string::npos);
  const std::string& text = longOut.Text();
  EXPECT_EQ(text.substr(text.size() - advice.size()), advice);
}

}  // namespace
}  // namespace dolva
