#include "evaluation/assessment.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "evaluation/calculated_lines.h"
#include "evaluation/form_and_cell.h"

namespace dolva {
namespace {

constexpr Real kLambda = 1.5405981f;

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> out;
  std::stringstream ss(text);
  std::string line;
  while (std::getline(ss, line)) out.push_back(line);
  return out;
}

bool Has(const std::string& text, const std::string& line) {
  const std::vector<std::string> lines = Lines(text);
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// A primitive cubic pattern of a = 5 A: the first 20 lines (h^2+k^2+l^2 =
// 1..22 without 7 and 15), with small deterministic 2theta errors.
class CubicPattern : public testing::Test {
 protected:
  void SetUp() override {
    const double p1 = static_cast<double>(kLambda) * static_cast<double>(kLambda) / 100.0;
    const int n2[] = {1, 2, 3, 4, 5, 6, 8, 9, 10, 11, 12, 13, 14, 16, 17, 18, 19, 20, 21, 22};
    const double errorDeg[] = {0.004, -0.003, 0.002, -0.004, 0.003, 0.001,  -0.002,
                               0.004, -0.001, 0.003, -0.003, 0.002, -0.004, 0.001,
                               0.003, -0.002, 0.004, -0.003, 0.002, -0.001};
    for (int i = 0; i < 20; ++i) {
      const double q = p1 * n2[i];
      const double theta = std::asin(std::sqrt(q)) + errorDeg[i] * 3.14159265358979 / 360.0;
      AddLine(static_cast<Real>(std::sin(theta) * std::sin(theta)), 100 - 4 * i);
    }
    job.obs.wavelength = kLambda;
    job.par.WAVE = kLambda;
    job.lim.volumeInEffect = 1000.0f;
    job.run.crystalSystem = kCubic;
    job.run.refinementCycles = 3;
    job.run.autoMode = 1;
    job.run.mode97 = 1;
    // A trial form a little off the true one.
    job.form.P[1] = static_cast<Real>(p1 * 1.0002);
  }
  void AddLine(Real q, std::int32_t intensity) {
    ObservedPattern& o = job.obs;
    ++o.lineCount;
    o.sin2Theta[o.lineCount] = q;
    o.intensity[o.lineCount] = intensity;
    o.savedSin2Theta[o.lineCount] = q;
    o.savedIntensity[o.lineCount] = intensity;
    o.savedLineCount = o.lineCount;
    o.hasIntensities = 1;
  }
  // A line that no reflection of the cell indexes, in its place by sin^2(theta).
  void InsertStrayLine(Real q) {
    ObservedPattern& o = job.obs;
    int at = o.lineCount + 1;
    while (at > 1 && o.sin2Theta[at - 1] > q) {
      o.sin2Theta[at] = o.savedSin2Theta[at] = o.sin2Theta[at - 1];
      o.intensity[at] = o.savedIntensity[at] = o.intensity[at - 1];
      --at;
    }
    o.sin2Theta[at] = o.savedSin2Theta[at] = q;
    o.intensity[at] = o.savedIntensity[at] = 5;
    o.savedLineCount = ++o.lineCount;
  }
  void Evaluate() { EvaluateSolution(job, out); }

  JobState job;
  StringSink longOut, condensed, screen{true};
  NoKeyboard keyboard;
  Destinations out{longOut, condensed, screen, keyboard};
};

TEST_F(CubicPattern, ReportsTheCellWithAdvice) {
  Evaluate();
  const RunState& run = job.run;
  EXPECT_EQ(run.evaluationResult, 2);
  EXPECT_EQ(run.solutionReported, 1);
  EXPECT_EQ(run.plausibleSolutions, 1);
  EXPECT_EQ(run.nonTriclinicSolutions, 1);
  EXPECT_EQ(run.highSymmetryCheck, 1);
  EXPECT_EQ(run.cycleCount, 1);
  EXPECT_EQ(run.crystalSystem, kCubic);
  EXPECT_NEAR(job.form.P[1], kLambda * kLambda / 100.0f, 2e-7);
  EXPECT_EQ(job.obs.restored, 1);

  // First success: both files, then the repeated refinement on the full list.
  for (const std::string* text : {&longOut.Text(), &condensed.Text()}) {
    EXPECT_TRUE(Has(*text, "This may be the solution !!! "));
    EXPECT_TRUE(Has(*text, "Refinement of the cell will now be repeated "));
    EXPECT_TRUE(Has(*text, "three cycles more. --- !"));
    EXPECT_TRUE(Has(*text, "Any common factor in the quadratic forms ? ?"));
    EXPECT_TRUE(Has(*text, "(cf. Program KESTO )"));
    EXPECT_TRUE(Has(*text, "Set KS=0 to check the solution..... "));
    EXPECT_TRUE(Has(*text, "and run DOLVA once more. "));
    EXPECT_TRUE(Has(*text, "If you want to look for a better solution you "));
    EXPECT_TRUE(Has(*text, "...or perhaps this was the best solution..."));
  }
  // The MERIT of the next pass lies above the M(20) found.
  ASSERT_EQ(run.meritOverridePending, 1);
  const std::int32_t m20 = run.meritOverride - 1;
  EXPECT_GE(m20, 10);
  std::ostringstream advice;
  advice << "may try to increase the parameter MERIT above "
         << std::string(5 - std::to_string(m20).size(), ' ') << m20;
  EXPECT_TRUE(Has(condensed.Text(), advice.str()));
  std::ostringstream mtest;
  mtest << "M-test=" << std::string(5 - std::to_string(m20).size(), ' ') << m20
        << " Unindexed in the test=    0";
  EXPECT_TRUE(Has(condensed.Text(), mtest.str()));
  EXPECT_EQ(run.nixOverridePending, 0);

  // The refined cell with its standard deviations goes to both files once
  // the copy switch is on.
  EXPECT_TRUE(Has(condensed.Text(), "  Number of single indexed lines =   20"));
  EXPECT_TRUE(Has(condensed.Text(), "  Total number of lines =   20"));
  const std::string cellText = condensed.Text();
  const size_t at = cellText.find("  A =");
  ASSERT_NE(at, std::string::npos);
  EXPECT_NEAR(std::stod(cellText.substr(at + 5, 10)), 5.0, 1e-4);
  EXPECT_EQ(cellText.substr(at + 25, 11), " A  alpha =");
  EXPECT_TRUE(Has(condensed.Text(), "Cycle results"));
  EXPECT_EQ(condensed.Text().find("Not refined unit cell"), std::string::npos);

  EXPECT_TRUE(Has(screen.Text(), "***** YOU HAVE GOT AN INTERESTING RESULT !!! *****"));
  EXPECT_TRUE(Has(screen.Text(), "       If you want to interrupt......Press i "));
}

TEST_F(CubicPattern, MeritOutOfReachEndsWithoutReport) {
  job.par.MERIT = 5000;
  Evaluate();
  EXPECT_EQ(job.run.evaluationResult, 1);
  EXPECT_EQ(job.run.solutionReported, 0);
  EXPECT_EQ(job.run.meritOverridePending, 0);
  EXPECT_EQ(condensed.Text().find("This may be"), std::string::npos);
  // The listing was worth printing, so the long output file holds it once.
  EXPECT_NE(longOut.Text().find("SST-OBS"), std::string::npos);
  EXPECT_EQ(condensed.Text(), "");
}

TEST_F(CubicPattern, UnindexedLineAsksToLowerNix) {
  InsertStrayLine(0.51f);  // between h^2+k^2+l^2 = 21 and 22
  Evaluate();
  EXPECT_EQ(job.run.evaluationResult, 2);
  EXPECT_TRUE(Has(condensed.Text(), "As a test you may decrease the parameter NIX "));
  EXPECT_TRUE(Has(condensed.Text(), "(unless it is already 0) "));
  EXPECT_TRUE(Has(condensed.Text(), "    1  Lines are unindexed "));
  EXPECT_EQ(job.run.nixOverridePending, 1);
  EXPECT_EQ(job.run.nixOverride, 0);
  EXPECT_EQ(job.run.meritOverridePending, 0);
  EXPECT_EQ(job.run.cycleCount, 1);
}

TEST_F(CubicPattern, StrayLineBeyondTheTestRangeIsAllowed) {
  InsertStrayLine(0.54f);  // line 21, beyond the first 20
  job.par.NIX = 0;
  Evaluate();
  ASSERT_EQ(job.run.evaluationResult, 2);
  EXPECT_TRUE(Has(condensed.Text(), "If you want to look for a better solution you "));
  EXPECT_EQ(job.run.nixOverridePending, 0);
  EXPECT_EQ(job.run.meritOverridePending, 1);
}

TEST_F(CubicPattern, NixZeroRejectsAnUnindexedTestLine) {
  InsertStrayLine(0.51f);
  job.par.NIX = 0;
  Evaluate();
  EXPECT_EQ(job.run.evaluationResult, 1);
  EXPECT_EQ(job.run.solutionReported, 0);
}

TEST_F(CubicPattern, OrthorhombicFormBecomesCubic) {
  job.run.crystalSystem = kOrthorhombic;
  job.form.P[2] = job.form.P[1];
  job.form.P[3] = job.form.P[1];
  Evaluate();
  EXPECT_EQ(job.run.evaluationResult, 2);
  EXPECT_EQ(job.run.crystalSystem, kCubic);
  EXPECT_TRUE(Has(longOut.Text(), "Test of cubic symmetry"));
  EXPECT_EQ(job.form.P[2], 0.0f);
  EXPECT_EQ(job.form.P[3], 0.0f);
  EXPECT_EQ(job.run.highSymmetryCheck, 1);
}

TEST_F(CubicPattern, MonoclinicFormWithSmallHlIsTriedAsOrthorhombic) {
  job.run.crystalSystem = kMonoclinic;
  job.form.P[2] = job.form.P[1];
  job.form.P[3] = job.form.P[1];
  job.form.P[4] = 0.0001f;  // below D1
  job.par.MERIT = 5000;
  Evaluate();
  EXPECT_EQ(job.run.evaluationResult, 1);
  EXPECT_TRUE(Has(longOut.Text(), "Test of cubic symmetry"));
  EXPECT_EQ(job.run.crystalSystem, kMonoclinic);
  EXPECT_EQ(job.form.P[4], 0.0f);
}

TEST_F(CubicPattern, UnrefinedTriclinicCellBeyondTheVolumeLimitEndsTheEvaluation) {
  // As a triclinic form the cubic lines are indexed by several families each:
  // too few single-indexed lines to refine six parameters.
  job.run.crystalSystem = kTriclinic;
  job.form.P[2] = job.form.P[1];
  job.form.P[3] = job.form.P[1];
  job.lim.volumeInEffect = 100.0f;  // the 125 A^3 cell exceeds it
  Evaluate();
  EXPECT_EQ(job.run.evaluationResult, 1);
  EXPECT_EQ(condensed.Text(),
            "Number of eq less than number of parameters \n"
            "May indicate a higher symmetry \n"
            "Two almost identical parameters ? \n");
  EXPECT_EQ(longOut.Text().find("Not refined"), std::string::npos);
}

TEST_F(CubicPattern, SingleLineCannotBeRefined) {
  job.obs.lineCount = 1;
  job.obs.savedLineCount = 1;
  job.form.P[1] = kLambda * kLambda / 100.0f;
  job.par.MERIT = 5000;
  Evaluate();
  EXPECT_EQ(job.run.evaluationResult, 1);
  EXPECT_EQ(condensed.Text(),
            "Number of eq less than number of parameters \n"
            "May indicate a higher symmetry \n"
            "Two almost identical parameters ? \n");
  const std::vector<std::string> lines = Lines(longOut.Text());
  ASSERT_GE(lines.size(), 7u);
  EXPECT_EQ(lines[4], "Not refined unit cell ");
  EXPECT_EQ(lines[5], " A=  5.000  B=  5.000  C=  5.000");
  EXPECT_EQ(lines[6], "AL= 90.000 BE= 90.000 GA= 90.000  Cell volume= 125.00 A**3");
  // The listing of the unrefined cell was worth printing: one printed run.
  const std::string& text = longOut.Text();
  const size_t first = text.find("SST-OBS");
  ASSERT_NE(first, std::string::npos);
  EXPECT_EQ(text.find("SST-OBS", first + 1), std::string::npos);
}

TEST_F(CubicPattern, SingularNormalMatrixLeavesTheCellUnrefined) {
  // A tetragonal form whose l^2 coefficient puts every 00l line out of range:
  // only hk0 lines are indexed and the l^2 column of the normal matrix is 0.
  job.run.crystalSystem = kTetragonal;
  job.form.P[2] = 0.9f;
  Evaluate();
  EXPECT_EQ(job.run.evaluationResult, 1);
  EXPECT_NE(longOut.Text().find("Not refined unit cell "), std::string::npos);
  EXPECT_EQ(longOut.Text().find("Number of eq less"), std::string::npos);
  EXPECT_EQ(job.form.P[2], 0.9f);
}

TEST_F(CubicPattern, LaterAttemptNeverShowsTheCellOfAnEarlierOne) {
  // The full list holds a single line: its refinement cannot start.
  job.obs.savedLineCount = 1;
  Evaluate();
  const std::string& text = condensed.Text();
  const size_t success = text.find("This may be the solution !!! ");
  ASSERT_NE(success, std::string::npos);
  EXPECT_NE(text.find("Not refined unit cell ", success), std::string::npos);
  EXPECT_EQ(text.find("Number of single indexed lines", success), std::string::npos);
}

TEST_F(CubicPattern, ReducedListComesBackWhenTheFullListFails) {
  // The full list holds a line that no cubic cell of a = 5 A indexes.
  job.obs.savedSin2Theta[21] = 0.5333f;
  job.obs.savedIntensity[21] = 3;
  job.obs.savedLineCount = 21;
  std::swap(job.obs.savedSin2Theta[20], job.obs.savedSin2Theta[21]);
  job.par.NIX = 0;
  Evaluate();
  EXPECT_EQ(job.run.evaluationResult, 1);
  EXPECT_TRUE(Has(condensed.Text(), "This may be the solution !!! "));
  EXPECT_EQ(job.obs.lineCount, 20);
  EXPECT_NE(job.obs.sin2Theta[20], 0.5333f);
}

// The first lines of a triclinic cell, each a single reflection family.
class TriclinicPattern : public testing::Test {
 protected:
  void SetUp() override {
    const Real form[6] = {0.024f, 0.018f, 0.013f, 0.004f, -0.003f, 0.002f};
    for (int i = 1; i <= 6; ++i) truth[i] = form[i - 1];
    std::vector<Real> q;
    std::int32_t h = 0, k = 0, l = 0;
    Real qc = 0;
    while (NextReflection(kTriclinic, {4, 4, 4}, truth, h, k, l, qc) != 0)
      if (qc < 0.2f) q.push_back(qc);
    std::sort(q.begin(), q.end());
    ObservedPattern& o = job.obs;
    for (Real v : q) {
      if (o.lineCount == 20) break;
      if (o.lineCount > 0 && v - o.sin2Theta[o.lineCount] < 0.0008f) continue;
      ++o.lineCount;
      o.sin2Theta[o.lineCount] = o.savedSin2Theta[o.lineCount] = v;
    }
    o.savedLineCount = o.lineCount;
    o.wavelength = kLambda;
    job.par.WAVE = kLambda;
    job.run.crystalSystem = kTriclinic;
    job.run.refinementCycles = 3;
    job.run.autoMode = 1;
    job.run.mode97 = 1;
    for (int i = 1; i <= 6; ++i) job.form.P[i] = truth[i] * 1.0001f;
    CellParameters rad;
    ASSERT_EQ(FormToCell(truth, kLambda, kTriclinic, 25.0f, 1e9f, rad), 1);
    volume = rad.volume;
  }
  Array1<Real, 6> truth;
  Real volume = 0;
  JobState job;
  StringSink longOut, condensed, screen{true};
  NoKeyboard keyboard;
  Destinations out{longOut, condensed, screen, keyboard};
};

TEST_F(TriclinicPattern, ReportedCellIsReduced) {
  ASSERT_EQ(job.obs.lineCount, 20);
  job.lim.volumeInEffect = 2.0f * volume;
  EvaluateSolution(job, out);
  EXPECT_EQ(job.run.evaluationResult, 2);
  EXPECT_EQ(job.run.plausibleSolutions, 1);
  EXPECT_EQ(job.run.nonTriclinicSolutions, 0);
  EXPECT_EQ(job.run.highSymmetryCheck, 0);
  for (int i = 1; i <= 6; ++i) EXPECT_NEAR(job.form.P[i], truth[i], 2e-6) << i;
  EXPECT_TRUE(Has(condensed.Text(), "This may be the solution !!! "));
  EXPECT_NE(condensed.Text().find("*** Input cell ***"), std::string::npos);
  EXPECT_NE(longOut.Text().find("*** Input cell ***"), std::string::npos);
  EXPECT_EQ(condensed.Text().find("Set KS=0"), std::string::npos);
}

TEST_F(TriclinicPattern, RefinedCellBeyondTheVolumeLimitEndsSilently) {
  job.lim.volumeInEffect = 0.99f * volume;
  EvaluateSolution(job, out);
  EXPECT_EQ(job.run.evaluationResult, 1);
  EXPECT_EQ(job.run.crystalSystem, kTriclinic);
  EXPECT_EQ(longOut.Text(), "");
  EXPECT_EQ(condensed.Text(), "");
}

}  // namespace
}  // namespace dolva
