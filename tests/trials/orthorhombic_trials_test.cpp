/*
 * Checks the orthorhombic trials from their smallest steps up to the whole stage. Coefficients A,
 * B and C are turned into a list of line values, the list becomes a JobState, and the code under
 * test must recover the coefficients from it. Results are read back from the job's solution list
 * and from the captured long, condensed and screen outputs. Two pieces of state pass between calls
 * and matter for order: the counter that walks the base-line triples, and the refresh flags that
 * tell a ThreeLineSolver which kept minors to compute again.
 */
#include "trials/orthorhombic_trials.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "trials/stages.h"
#include "trials/trial_fixture.h"

namespace dolva {
namespace {

using trial_fixture::CapturedOutput;

std::vector<Real> OrthorhombicLines(double a, double b, double c, int count) {
  return trial_fixture::FormLines(a, b, c, 0.0, count);
}

JobState JobWithLines(const std::vector<Real>& lines) {
  return trial_fixture::JobWithTestLines(lines, kOrthorhombic);
}

// ---- Base-line triples ------------------------------------------------------

std::string AllTriples(std::int32_t select) {
  std::string s;
  // The walk starts at 1 and each call moves the counter on; the call that finds no further triple
  // returns false and leaves 0.
  std::int32_t counter = 1;
  BaseLineTriple t;
  // The guard turns a walk that never ends into a failed check on the counter instead of a hang.
  for (int guard = 0; guard < 20 && NextBaseLineTriple(counter, select, t); ++guard) {
    s += "(" + std::to_string(t.i1) + "," + std::to_string(t.i2) + "," + std::to_string(t.i3) + ")";
  }
  EXPECT_EQ(counter, 0);
  return s;
}

TEST(NextBaseLineTriple, WalksTheTableForEachSelect) {
  struct Case {
    std::int32_t select;
    const char* expected;
  };
  const Case cases[] = {
      {0, "(1,2,3)(1,2,4)(1,2,5)(1,3,4)(2,3,4)(1,2,6)"},
      {3, "(3,1,2)(3,1,3)(3,2,3)(1,2,6)"},
      {1, "(1,1,2)(1,1,3)(1,2,3)(1,2,6)"},
      {8, "(8,1,2)(8,1,3)(8,2,3)(1,2,6)"},
  };
  for (const Case& c : cases) EXPECT_EQ(AllTriples(c.select), c.expected) << c.select;
}

TEST(NextBaseLineTriple, ExhaustedOrUnstartedCounterGivesNothing) {
  for (std::int32_t counter : {0, 7, -1}) {
    // The counter is passed by reference and reset, so the call works on a copy of the loop value.
    std::int32_t c = counter;
    BaseLineTriple t;
    EXPECT_FALSE(NextBaseLineTriple(c, 0, t));
    EXPECT_EQ(c, 0);
  }
  // Position 5 holds (2,3,4) when select is 0, but lies past the end once a line is selected.
  std::int32_t c = 5;
  BaseLineTriple t;
  EXPECT_FALSE(NextBaseLineTriple(c, 4, t));  // four triples with SELECT
}

// ---- Solvers -------------------------------------------------------------------

TEST(SolveTwoLineZone, SolvesAndRejects) {
  JobState job = JobWithLines(OrthorhombicLines(0.02, 0.015, 0.01, 12));
  Real a = 0, b = 0;
  // (1,0) and (1,1): A = Q1, B = Q2 - Q1.
  ASSERT_TRUE(SolveTwoLineZone(job, 1, 0, 1, 1, 0.02f, 0.035f, a, b));
  EXPECT_NEAR(a, 0.02f, 1e-7f);
  EXPECT_NEAR(b, 0.015f, 1e-7f);
  // (2,1) and (0,1): d = 4; A = (Q1 - Q2)/4, B = Q2.
  ASSERT_TRUE(SolveTwoLineZone(job, 2, 1, 0, 1, 0.095f, 0.015f, a, b));
  // The squares are (4,1) and (0,1), so d = 4*1 - 1*0 = 4 and A = (0.095 - 0.015)/4 = 0.02.
  EXPECT_NEAR(a, 0.02f, 1e-7f);
  EXPECT_NEAR(b, 0.015f, 1e-7f);
  // Dependent indices.
  EXPECT_FALSE(SolveTwoLineZone(job, 1, 0, 2, 0, 0.02f, 0.08f, a, b));
  // A exactly at the smallest coefficient is not above it.
  const Real m = job.lim.minCoefficient;
  // With (1,0) and (0,1) the solution is A = Q1 and B = Q2, so the limit reaches the comparison
  // without rounding. A and B are each put on the limit once.
  EXPECT_FALSE(SolveTwoLineZone(job, 1, 0, 0, 1, m, 0.015f, a, b));
  EXPECT_FALSE(SolveTwoLineZone(job, 1, 0, 0, 1, 0.02f, m, a, b));
}

// Direct solve of the 3x3 system in double precision.
bool Gauss3(const std::array<IndexTriple, 3>& t, const std::array<double, 3>& q,
            std::array<double, 3>& x) {
  // Three equations in A, B and C, with the squared indices as factors and q as the fourth column.
  double m[3][4];
  for (int i = 0; i < 3; ++i) {
    m[i][0] = t[i].h * t[i].h;
    m[i][1] = t[i].k * t[i].k;
    m[i][2] = t[i].l * t[i].l;
    m[i][3] = q[static_cast<std::size_t>(i)];
  }
  for (int c = 0; c < 3; ++c) {
    int p = c;
    // The row with the largest entry becomes the pivot. A triple such as (0,1,0) in the first row
    // puts a zero on the diagonal, which could not be divided by.
    for (int r = c + 1; r < 3; ++r)
      if (std::fabs(m[r][c]) > std::fabs(m[p][c])) p = r;
    // The factors are squares of small integers, so a pivot this small means dependent triples.
    // The check has to come before the division by the pivot.
    if (std::fabs(m[p][c]) < 1e-12) return false;
    for (int j = 0; j < 4; ++j) std::swap(m[c][j], m[p][j]);
    // Rows above the pivot are cleared as well as those below, which leaves a diagonal matrix and
    // needs no back substitution.
    for (int r = 0; r < 3; ++r) {
      if (r == c) continue;
      const double f = m[r][c] / m[c][c];
      for (int j = 0; j < 4; ++j) m[r][j] -= f * m[c][j];
    }
  }
  for (int i = 0; i < 3; ++i) x[static_cast<std::size_t>(i)] = m[i][3] / m[i][i];
  return true;
}

TEST(SolveThreeLines, MatchesDirectSolveWhileReusingMinors) {
  JobState job = JobWithLines(OrthorhombicLines(0.02, 0.015, 0.01, 12));
  // These q values do not come from a real cell, so many solutions are negative. With the limit
  // lowered, a false result should mean a singular system and nothing else.
  job.lim.minCoefficient = -1.0f;  // compare the raw solution
  const std::array<double, 3> q = {0.031, 0.047, 0.083};
  // A nested walk as the main test makes it: flags raised only when the
  // first or second triple changes.
  ThreeLineSolver solver;
  int solved = 0, singular = 0;
  IndexTriple t1{};
  while (NextOrderedIndices(2, 2, 1, 3, 0, t1)) {
    // A new first triple also restarts the second walk, so both flags are up at the next solve.
    // Raising one too seldom would leave minors of the previous triple in use.
    solver.refreshFirst = true;
    // Declared inside the loop because the zero triple is the starting point of a walk.
    IndexTriple t2{};
    while (NextIndependentIndices(2, 2, 2, 4, 1, t2)) {
      solver.refreshSecond = true;
      IndexTriple t3{};
      while (NextIndependentIndices(2, 2, 2, 4, 1, t3)) {
        std::array<double, 3> x{};
        const bool direct = Gauss3({t1, t2, t3}, q, x);
        Real a = 0, b = 0, c = 0;
        const bool ok =
            SolveThreeLines(job, t1, t2, t3, static_cast<Real>(q[0]), static_cast<Real>(q[1]),
                            static_cast<Real>(q[2]), solver, a, b, c);
        // The solver must lower both flags on each call, including those that end as singular;
        // otherwise this walk would not exercise the kept minors.
        EXPECT_FALSE(solver.refreshFirst || solver.refreshSecond);
        ASSERT_EQ(ok, direct);
        if (!ok) {
          ++singular;
          continue;
        }
        ++solved;
        // The absolute part of the tolerance covers coefficients near zero, the relative part the
        // large ones.
        EXPECT_NEAR(a, x[0], 1e-6 + 1e-6 * std::fabs(x[0]));
        EXPECT_NEAR(b, x[1], 1e-6 + 1e-6 * std::fabs(x[1]));
        EXPECT_NEAR(c, x[2], 1e-6 + 1e-6 * std::fabs(x[2]));
      }
    }
  }
  // These two counts keep the test from passing on a walk that hardly met one of the two outcomes.
  EXPECT_GT(solved, 100);
  EXPECT_GT(singular, 10);
}

TEST(SolveThreeLines, CoefficientAtTheSmallestIsRejected) {
  JobState job = JobWithLines(OrthorhombicLines(0.02, 0.015, 0.01, 12));
  const Real m = job.lim.minCoefficient;
  // Unit triples make the system the identity, so a, b and c equal the three q values exactly.
  const IndexTriple x{1, 0, 0}, y{0, 1, 0}, z{0, 0, 1};
  Real a = 0, b = 0, c = 0;
  ThreeLineSolver s1;
  EXPECT_FALSE(SolveThreeLines(job, x, y, z, m, 0.015f, 0.01f, s1, a, b, c));
  // The coefficient is written even though the trial is rejected, so callers must go by the return
  // value and not by a.
  EXPECT_EQ(a, m);
  ThreeLineSolver s2;
  EXPECT_FALSE(SolveThreeLines(job, x, y, z, 0.02f, 0.015f, m, s2, a, b, c));
  ThreeLineSolver s3;
  EXPECT_TRUE(SolveThreeLines(job, x, y, z, std::nextafter(m, 1.0f), 0.015f, 0.01f, s3, a, b, c));
}

// ---- Skip rules ------------------------------------------------------------------

TEST(OrthorhombicSkipRules, SecondAndThirdLine) {
  struct Case {
    IndexTriple first, second;
    bool allowed;
  };
  // A triple is dominated when none of its indices exceeds that of the first line; with positive
  // coefficients its Q cannot then be larger. Equal indices in the first line make two axes
  // interchangeable, so one order of the second line is enough: after (1,1,0), (2,1,0) is kept and
  // (1,2,0) dropped.
  const Case second[] = {
      {{1, 1, 0}, {0, 1, 0}, false},  // h1 = k1 and h2 < k2
      {{1, 1, 0}, {1, 0, 0}, false},  // dominated
      {{1, 1, 0}, {2, 0, 0}, true},
      {{1, 1, 0}, {1, 2, 0}, false},  // h1 = k1, other order of (2,1,0)
      {{1, 1, 0}, {2, 1, 0}, true},
      {{1, 1, 1}, {1, 1, 2}, false},  // k1 = l1 and k2 < l2
      {{2, 1, 1}, {0, 1, 2}, false},
      {{2, 1, 1}, {0, 2, 1}, true},
      {{2, 1, 0}, {2, 1, 0}, false},  // equal triples are dominated
      {{2, 0, 0}, {0, 0, 1}, false},  // k1 = l1 = 0 and k2 < l2
      {{2, 0, 0}, {0, 1, 0}, true},
  };
  for (const Case& c : second) {
    EXPECT_EQ(OrthorhombicSecondLineAllowed(c.first, c.second), c.allowed)
        << c.first.h << c.first.k << c.first.l << " " << c.second.h << c.second.k << c.second.l;
  }
  // The pair is now the second and third line. (0,0,1) passes after (1,1,0) because its l of 1
  // exceeds 0.
  const Case third[] = {
      {{1, 1, 0}, {1, 1, 0}, false},
      {{1, 1, 0}, {0, 1, 0}, false},
      {{1, 1, 0}, {0, 0, 1}, true},
      {{2, 0, 0}, {1, 1, 0}, true},
  };
  for (const Case& c : third) EXPECT_EQ(OrthorhombicThirdLineAllowed(c.first, c.second), c.allowed);
}

// ---- Density windows ----------------------------------------------------------

TEST(PassesDensityWindow, EdgesOfTheWindows) {
  JobState job;
  job.lim.zCount = 3;
  // Windows for Z = 1, 2, 3 descend, with gaps between them.
  job.lim.detLowByZ[1] = 0.8f;
  job.lim.detHighByZ[1] = 1.0f;
  job.lim.detLowByZ[2] = 0.4f;
  job.lim.detHighByZ[2] = 0.5f;
  job.lim.detLowByZ[3] = 0.2f;
  job.lim.detHighByZ[3] = 0.25f;
  struct Case {
    Real p;
    bool pass;
  };
  // Both edges of a window belong to it. 0.6 falls in the gap between 0.5 and 0.8, 0.1 lies below
  // the last window and 5.0 above the first.
  const Case cases[] = {
      {1.0f, true},  {std::nextafter(1.0f, 2.0f), false},
      {0.8f, true},  {std::nextafter(0.8f, 0.0f), false},
      {0.5f, true},  {0.4f, true},
      {0.45f, true}, {0.25f, true},
      {0.2f, true},  {std::nextafter(0.2f, 0.0f), false},
      {0.1f, false}, {0.6f, false},
      {5.0f, false},
  };
  for (const Case& c : cases) EXPECT_EQ(PassesDensityWindow(job, c.p), c.pass) << c.p;
  // The bounds for Z = 1 are still set and contain 0.9, so the count alone causes the refusal.
  job.lim.zCount = 0;
  EXPECT_FALSE(PassesDensityWindow(job, 0.9f));
}

// ---- The stage ----------------------------------------------------------------------

TEST(RunOrthorhombicStage, HeadingOnlyWithOs1Zero) {
  JobState job = JobWithLines(OrthorhombicLines(0.023734, 0.015436, 0.009507, 14));
  job.par.OS1 = 0;
  // A leftover count shows that the stage empties the list even when no trial is made.
  job.list.count = 3;
  CapturedOutput cap;
  RunOrthorhombicStage(job, cap.out);
  EXPECT_EQ(job.list.count, 0);
  const std::string heading = "** ORTHORHOMBIC test ************** Max. volume= 1000.";
  const std::string expected = heading +
                               "\nSelected base lines (1,2,3) (1,2,4) (1,2,5) (1,3,4) (2,3,4) "
                               "(1,2,6) \n"
                               "Base line one.(HKL)-Max=    2    2    2 Max H+K+L=    0\n"
                               "Base line two.(HKL)-Max=    2    2    2 Max H+K+L=    4\n"
                               "Base line three.(HKL)-Max=    2    2    2 Max H+K+L=    4";
  EXPECT_EQ(cap.longOut.Text(), expected);
  EXPECT_EQ(cap.condensed.Text(), expected);
  EXPECT_EQ(cap.screen.Text(), heading + "\n");
}

TEST(RunOrthorhombicStage, SelectedLineInTheHeading) {
  JobState job = JobWithLines(OrthorhombicLines(0.023734, 0.015436, 0.009507, 14));
  job.par.OS1 = 0;
  job.par.SELECT = 7;
  CapturedOutput cap;
  RunOrthorhombicStage(job, cap.out);
  // The newlines at both ends pin the whole heading line: it names the three triples with the
  // selected line, not the closing (1,2,6).
  EXPECT_NE(cap.longOut.Text().find("\nSelected base lines ( 7,1,2) ( 7,1,3) ( 7,2,3)\n"),
            std::string::npos);
}

TEST(RunOrthorhombicStage, FindsTheCellOfASyntheticPattern) {
  // a = 5.0, b = 6.2, c = 7.9 A at lambda 1.5406: the first lines are 001,
  // 010, 100, so triple (1,2,3) indexed (1,0,0) (0,1,0) (0,0,1) gives it.
  const double a = 0.023734, b = 0.015436, c = 0.009507;
  // A is lambda^2 / (4 a^2), here 1.5406^2 / 100 = 0.023734.
  JobState job = JobWithLines(OrthorhombicLines(a, b, c, 15));
  // With LIST set, accepted trials are also written to the screen, which the last check relies on.
  job.par.LIST = 1;
  CapturedOutput cap;
  RunOrthorhombicStage(job, cap.out);
  ASSERT_GE(job.list.count, 1);
  EXPECT_EQ(job.list.indexedCount[1], 15);
  EXPECT_NEAR(job.list.entry[1][1], a, 2e-6);
  EXPECT_NEAR(job.list.entry[1][2], b, 2e-6);
  EXPECT_NEAR(job.list.entry[1][3], c, 2e-6);
  // Zero means that the walk over the base-line triples ran to its end.
  EXPECT_EQ(job.run.baseSetCounter, 0);
  const std::string& screen = cap.screen.Text();
  const auto zoneStart = screen.find("Orthorhombic dominant zone test\n");
  const auto zoneEnd = screen.find("End of orthorhombic dominant zone test\n");
  ASSERT_NE(zoneStart, std::string::npos);
  ASSERT_NE(zoneEnd, std::string::npos);
  EXPECT_LT(zoneStart, zoneEnd);
  EXPECT_NE(screen.find("Orthorhombic test.K= 15 XYZ="), std::string::npos);
}

// The dominant-zone test applies the density window only above 0.0001, the
// main test above 0.00001; with no window at all (zCount 0) every form that
// meets the window test fails.
TEST(OrthorhombicTests, DensityThresholdsDiffer) {
  // a = 8.1, b = 9.3, c = 4.2 A: lines 1-4 are hk0, line 5 is 001.
  const std::vector<Real> lines = OrthorhombicLines(0.009044, 0.006861, 0.033637, 14);
  // 0.00005 lies between the two thresholds, so only the main test applies the window; 0 is below
  // both.
  for (Real dens : {0.0f, 0.00005f}) {
    JobState job = JobWithLines(lines);
    job.par.DENS = dens;
    job.lim.zCount = 0;
    CapturedOutput cap;
    RunOrthorhombicDominantZoneTest(job, cap.out);
    EXPECT_GE(job.list.count, 1) << dens;
    EXPECT_EQ(job.list.indexedCount[1], 14);
    // The coefficient passed in third place is expected in the first slot, being the largest of
    // the three.
    EXPECT_NEAR(job.list.entry[1][1], 0.033637, 2e-6);
    // Cleared so that the next count shows the main test's solutions alone.
    job.list.count = 0;
    RunOrthorhombicMainTest(job, cap.out);
    EXPECT_EQ(job.list.count == 0, dens > 0.0f) << dens;
  }
}

TEST(OrthorhombicTests, VolumeBound) {
  const double a = 0.023734, b = 0.015436, c = 0.009507;
  // The cell's volume is about 244.9 A^3.
  for (Real vol : {240.0f, 250.0f}) {
    JobState job = JobWithLines(OrthorhombicLines(a, b, c, 15));
    // Replaces the limits set with the job, so it must come before the stage runs.
    trial_fixture::SetCellLimits(job, job.par.WAVE, job.par.CEM, vol);
    CapturedOutput cap;
    RunOrthorhombicStage(job, cap.out);
    // The whole list is searched, because other cells may be stored and the true one need not come
    // first.
    bool found = false;
    for (std::int32_t i = 1; i <= job.list.count; ++i) {
      found = found || (std::fabs(static_cast<double>(job.list.entry[i][1]) - a) < 1e-5 &&
                        std::fabs(static_cast<double>(job.list.entry[i][3]) - c) < 1e-5);
    }
    EXPECT_EQ(found, vol > 245.0f) << vol;
  }
}

}  // namespace
}  // namespace dolva
