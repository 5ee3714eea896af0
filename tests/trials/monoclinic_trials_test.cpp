/*
 * Checks the monoclinic trial stages from their smallest parts up to whole runs: the order of
 * base-line sets, the four-line linear solve, the bounds and skip rules that drop trials, the
 * moving volume limit, and then the general test and the (020)-search. Most tests build line
 * positions from a known form Q = A h^2 + B k^2 + C l^2 + D hl, put them in a JobState and look
 * for the same form among the results. The stages leave their state in that job (solution list,
 * set counter, adaptive limit and its sums), so repeated calls on one job depend on each other.
 * Text and key polls are read back from a CapturedOutput.
 */
#include "trials/monoclinic_trials.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "trials/orthorhombic_trials.h"
#include "trials/stages.h"
#include "trials/trial_fixture.h"

namespace dolva {
namespace {

using trial_fixture::CapturedOutput;

// The arguments are the coefficients of h^2, k^2, l^2 and hl, in that order, and the tests later
// search the solution list for the same numbers.
std::vector<Real> MonoclinicLines(double a, double b, double c, double d, int count) {
  return trial_fixture::FormLines(a, b, c, d, count);
}

// A job as the driver hands it to the monoclinic stages: DOLVA4 mode,
// MONO = 135, the volume in effect 1000 A^3.
JobState MonoclinicJob(const std::vector<Real>& lines) {
  JobState job = trial_fixture::JobWithTestLines(lines, kMonoclinic);
  job.par.MONO = 135;
  // Seven is the full number of base-line sets; the set table below shows that a larger value adds
  // none.
  job.par.MONOSET = 7;
  const double beta = 135.0 * 0.0174533;
  // The limit applies to D^2/(A C), which equals 4 cos^2(beta). For 135 degrees cos^2 is 0.5, so
  // the limit is 2 within rounding.
  job.lim.betaLimit = static_cast<Real>(4.0 * std::cos(beta) * std::cos(beta));
  // Starts the moving limit at the fixed volume bound. Tests of the solver's other bounds set it
  // to 0 afterwards.
  job.run.adaptiveVolumeLimit = job.lim.minDeterminant;
  return job;
}

// Looks for a form anywhere in the list, since a run may store other forms too. Entries keep the
// larger of A and C first, so A = 0.0075 with C = 0.012 must be asked for as larger 0.012, smaller
// 0.0075. Coefficients may differ by less than 2e-6, but the number of indexed lines must match
// exactly.
bool ListHolds(const JobState& job, double larger, double b, double smaller, double d,
               std::int32_t k) {
  // The list counts from 1, so the last valid entry is at index count itself.
  for (std::int32_t i = 1; i <= job.list.count; ++i) {
    const auto& e = job.list.entry[i];
    if (std::fabs(static_cast<double>(e[1]) - larger) < 2e-6 &&
        std::fabs(static_cast<double>(e[2]) - b) < 2e-6 &&
        std::fabs(static_cast<double>(e[3]) - smaller) < 2e-6 &&
        std::fabs(static_cast<double>(e[4]) - d) < 2e-6 && job.list.indexedCount[i] == k)
      return true;
  }
  return false;
}

// ---- Base-line sets -------------------------------------------------------------

std::string AllSets(std::int32_t select, std::int32_t monoset) {
  // Walks the sets from counter 1 and joins them into one string, so a single comparison covers
  // both their content and their order.
  std::string s;
  std::int32_t counter = 1;
  MonoclinicBaseSet set;
  // The guard ends the loop after 20 sets, well above the seven expected, so a counter that fails
  // to finish cannot hang the test.
  for (int guard = 0; guard < 20 && NextMonoclinicSet(counter, select, monoset, set); ++guard) {
    s += "(";
    for (std::size_t i = 0; i < 4; ++i) s += (i ? "," : "") + std::to_string(set.line[i]);
    s += ")";
  }
  // A finished walk leaves the counter at 0, the value by which the general test also marks that
  // its sets are used up.
  EXPECT_EQ(counter, 0);
  return s;
}

TEST(NextMonoclinicSet, SetsForSelectAndMonoset) {
  struct Case {
    std::int32_t select, monoset;
    const char* expected;
  };
  // A selected line above 5 goes to the front of the first three sets and pushes out their last
  // line: with 8, (1,2,3,4) becomes (8,1,2,3). Sets from the fourth on stay unchanged. MONOSET
  // gives the number of sets, but values below 3 still yield three and values above 7 yield seven.
  const Case cases[] = {
      {0, 7, "(1,2,3,4)(1,2,3,5)(1,2,4,5)(1,3,4,5)(1,2,3,6)(2,3,4,5)(1,2,3,7)"},
      {0, 9, "(1,2,3,4)(1,2,3,5)(1,2,4,5)(1,3,4,5)(1,2,3,6)(2,3,4,5)(1,2,3,7)"},
      {0, 3, "(1,2,3,4)(1,2,3,5)(1,2,4,5)"},
      {0, 0, "(1,2,3,4)(1,2,3,5)(1,2,4,5)"},
      {0, 5, "(1,2,3,4)(1,2,3,5)(1,2,4,5)(1,3,4,5)(1,2,3,6)"},
      {8, 7, "(8,1,2,3)(8,1,2,4)(8,1,3,4)(1,3,4,5)(1,2,3,6)(2,3,4,5)(1,2,3,7)"},
      {8, 0, "(8,1,2,3)(8,1,2,4)(8,1,3,4)"},
      // A selected line up to 5 leaves the sets as they are.
      {5, 4, "(1,2,3,4)(1,2,3,5)(1,2,4,5)(1,3,4,5)"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(AllSets(c.select, c.monoset), c.expected) << c.select << " " << c.monoset;
}

// ---- Four-line solve -------------------------------------------------------------

// Direct solve of the rows (h^2, k^2, l^2, hl | q) in double precision.
bool Gauss4(const std::array<IndexTriple, 4>& t, const std::array<Real, 4>& q,
            std::array<double, 4>& x) {
  double m[4][5];
  for (int i = 0; i < 4; ++i) {
    const IndexTriple& r = t[static_cast<std::size_t>(i)];
    m[i][0] = r.h * r.h;
    m[i][1] = r.k * r.k;
    m[i][2] = r.l * r.l;
    m[i][3] = r.h * r.l;
    m[i][4] = static_cast<double>(q[static_cast<std::size_t>(i)]);
  }
  // Gauss-Jordan elimination with the largest remaining element of the column as pivot. Each
  // column is cleared above and below the pivot, so the matrix ends up diagonal and no back
  // substitution is needed.
  for (int c = 0; c < 4; ++c) {
    int p = c;
    for (int r = c + 1; r < 4; ++r)
      if (std::fabs(m[r][c]) > std::fabs(m[p][c])) p = r;
    // The matrix starts from small integers, so a pivot this close to zero is rounding residue of
    // a true zero: the four index triples are linearly dependent and no unique form exists.
    if (std::fabs(m[p][c]) < 1e-9) return false;
    for (int j = 0; j < 5; ++j) std::swap(m[c][j], m[p][j]);
    for (int r = 0; r < 4; ++r) {
      if (r == c) continue;
      const double f = m[r][c] / m[c][c];
      for (int j = 0; j < 5; ++j) m[r][j] -= f * m[c][j];
    }
  }
  for (int i = 0; i < 4; ++i) x[static_cast<std::size_t>(i)] = m[i][4] / m[i][i];
  return true;
}

// Compares the solver with the direct elimination over four nested index walks, the way a trial
// run uses it. Whenever an outer line changes, its refresh flag is raised so that the minors kept
// for it are renewed. The fourth line has no flag because it changes on each call.
TEST(SolveFourLineSystem, MatchesDirectSolveOverANestedWalk) {
  const std::array<Real, 4> q = {0.0113f, 0.0171f, 0.0254f, 0.0312f};
  FourLineSolver solver;
  int solved = 0, singular = 0;
  IndexTriple t1{};
  while (NextIndependentIndices(2, 1, 1, 2, 2, t1)) {
    solver.refresh[0] = true;
    // Starting again from the zero triple restarts the inner walk for the new outer line.
    IndexTriple t2{};
    while (NextIndependentIndices(1, 2, 1, 3, 2, t2)) {
      solver.refresh[1] = true;
      IndexTriple t3{};
      while (NextIndependentIndices(2, 1, 2, 3, 2, t3)) {
        solver.refresh[2] = true;
        IndexTriple t4{};
        while (NextIndependentIndices(2, 2, 2, 4, 2, t4)) {
          std::array<double, 4> x{};
          const bool direct = Gauss4({t1, t2, t3, t4}, q, x);
          Real a = 0, b = 0, c = 0, d = 0;
          const bool ok = SolveFourLineSystem(t1, t2, t3, t4, q, solver, a, b, c, d);
          // The flags must be down after each solve, including a singular one; this check
          // therefore comes before the singular case is skipped.
          EXPECT_FALSE(solver.refresh[0] || solver.refresh[1] || solver.refresh[2]);
          ASSERT_EQ(ok, direct) << t1.h << t1.k << t1.l << " " << t2.h << t2.k << t2.l << " "
                                << t3.h << t3.k << t3.l << " " << t4.h << t4.k << t4.l;
          if (!ok) {
            ++singular;
            continue;
          }
          ++solved;
          const Real got[4] = {a, b, c, d};
          // The tolerance has a fixed and a relative part, because nearly dependent lines can give
          // large coefficients for which single precision cannot hold a fixed error.
          for (std::size_t j = 0; j < 4; ++j)
            EXPECT_NEAR(static_cast<double>(got[j]), x[j], 1e-6 + 1e-5 * std::fabs(x[j]));
        }
      }
    }
  }
  // Without these lower counts the test would also pass if the walks ended early and compared
  // little or nothing.
  EXPECT_GT(solved, 1000);
  EXPECT_GT(singular, 100);
}

TEST(SolveFourLineSystem, RecoversTheFormFromItsOwnLines) {
  struct Case {
    IndexTriple t[4];
  };
  const Case cases[] = {
      {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {-1, 0, 1}}},
      {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1, 0, 1}}},
      {{{-1, 0, 1}, {1, 1, 0}, {0, 2, 0}, {2, 0, 1}}},
      {{{1, 1, 0}, {-1, 1, 1}, {0, 1, 1}, {1, 0, 2}}},
      {{{2, 0, 0}, {0, 0, 2}, {-2, 1, 1}, {1, 2, 1}}},
  };
  // With these values the line (-1,0,1) lies at 0.0075 + 0.012 - 0.004 = 0.0155, while (1,0,1)
  // lies at 0.0235. The sign of h therefore matters through the hl term alone.
  const double A = 0.0075, B = 0.009, C = 0.012, D = 0.004;
  for (const Case& c : cases) {
    std::array<Real, 4> q{};
    for (std::size_t i = 0; i < 4; ++i) {
      const IndexTriple& t = c.t[i];
      q[i] = static_cast<Real>(A * t.h * t.h + B * t.k * t.k + C * t.l * t.l + D * t.h * t.l);
    }
    // A new solver per case keeps minors of the previous case's lines out of this solve.
    FourLineSolver solver;
    Real a = 0, b = 0, cc = 0, d = 0;
    ASSERT_TRUE(SolveFourLineSystem(c.t[0], c.t[1], c.t[2], c.t[3], q, solver, a, b, cc, d));
    EXPECT_NEAR(a, A, 1e-7);
    EXPECT_NEAR(b, B, 1e-7);
    EXPECT_NEAR(cc, C, 1e-7);
    EXPECT_NEAR(d, D, 1e-7);
  }
}

// Pins down the contract of the refresh flags: the caller must raise one when it changes that
// line, since the solver does not compare the indices itself.
TEST(SolveFourLineSystem, MinorsOfTheFirstLinesAreReusedUntilRefreshed) {
  const IndexTriple t1{1, 0, 0}, t2{0, 1, 0}, t3{0, 0, 1}, t4{-1, 0, 1};
  // The fourth value is Q(-1,0,1) = A + C - D, so D = 0.0075 + 0.012 - 0.0155 = 0.004.
  const std::array<Real, 4> q = {0.0075f, 0.009f, 0.012f, 0.0155f};
  FourLineSolver solver;
  Real a = 0, b = 0, c = 0, d = 0;
  ASSERT_TRUE(SolveFourLineSystem(t1, t2, t3, t4, q, solver, a, b, c, d));
  // Another first line without the refresh flag: the kept minors still
  // describe (1,0,0), so the solution does not change.
  const IndexTriple other{2, 0, 0};
  Real a2 = 0, b2 = 0, c2 = 0, d2 = 0;
  ASSERT_TRUE(SolveFourLineSystem(other, t2, t3, t4, q, solver, a2, b2, c2, d2));
  // Exact equality is right here, as the same kept minors and the same Q values go through the
  // same arithmetic.
  EXPECT_EQ(a2, a);
  EXPECT_EQ(d2, d);
  // Raised, the flag renews them: A becomes Q1 / 4.
  solver.refresh[0] = true;
  ASSERT_TRUE(SolveFourLineSystem(other, t2, t3, t4, q, solver, a2, b2, c2, d2));
  // For (2,0,0) the first equation is 4 A = Q1, so A is 0.0075 / 4 = 0.001875.
  EXPECT_NEAR(a2, 0.0075f / 4.0f, 1e-8f);
}

// ---- Bounds of the general test -------------------------------------------------

TEST(SolveFourLines, BoundsInOrder) {
  JobState job = MonoclinicJob(MonoclinicLines(0.0075, 0.009, 0.012, 0.004, 16));
  // A smallest coefficient and lines exact in binary, so that the solve
  // reproduces them exactly; no volume bound here.
  job.lim.minCoefficient = 0.0009765625f;
  job.run.adaptiveVolumeLimit = 0.0f;
  const Real m = job.lim.minCoefficient;
  // Lines (1,0,0) (0,1,0) (0,0,1) (1,0,1): A = Q1, B = Q2, C = Q3,
  // D = Q4 - Q1 - Q3.
  const IndexTriple t1{1, 0, 0}, t2{0, 1, 0}, t3{0, 0, 1}, t4{1, 0, 1};
  // These are 1/128, 1/64 and 1/128, and the smallest coefficient is 1/1024. Sums and differences
  // of such values are exact, which the cases lying right on a bound need.
  const Real a0 = 0.0078125f, b0 = 0.015625f, c0 = 0.0078125f;
  struct Case {
    const char* what;
    Real a, b, c, d;
    bool pass;
  };
  // The g cases trace as follows: D/A = 0.01171875 / 0.0078125 = 1.5 gives g = 2.25, above 2, and
  // 1.4 gives 1.96, below it. In the last case g is about 0.124, so s = 1 - g/4 is about 0.969 and
  // A s about 0.000956, under the bound of 0.000977 although A itself is above it.
  const Case cases[] = {
      {"plain", a0, b0, c0, 0.00390625f, true},
      {"D = 0", a0, b0, c0, 0.0f, true},
      {"D < 0", a0, b0, c0, -0.00390625f, false},
      {"A at the smallest coefficient", m, b0, c0, 0.0f, true},
      {"A below it", std::nextafter(m, 0.0f), b0, c0, 0.00390625f, false},
      {"B at the smallest coefficient", a0, m, c0, 0.0f, true},
      {"C below it", a0, b0, std::nextafter(m, 0.0f), 0.00390625f, false},
      // g = D^2/(A C) = 4 cos^2(beta) against 2 (beta 135 deg).
      {"g above the limit", a0, b0, c0, 0.01171875f, false},
      {"g within the limit", a0, b0, c0, 0.0109375f, true},
      // A just above the bound, but A sin^2(beta) below it.
      {"A s below the bound", m * 1.01f, b0, c0, 0.0009765625f, false},
  };
  for (const Case& c : cases) {
    // The fourth line is (1,0,1), so its Q is A + C + D; the solve has to take A and C away again
    // to get D.
    const std::array<Real, 4> q = {c.a, c.b, c.c, c.a + c.c + c.d};
    FourLineSolver solver;
    MonoclinicTrialForm f;
    EXPECT_EQ(SolveFourLines(job, t1, t2, t3, t4, q, solver, f), c.pass) << c.what;
  }
  // The orthorhombic test drops A at the smallest coefficient.
  ThreeLineSolver three;
  Real a = 0, b = 0, c = 0;
  EXPECT_FALSE(SolveThreeLines(job, t1, t2, t3, m, b0, c0, three, a, b, c));
}

// The product p = A B C s falls as the cell volume grows, so a largest volume becomes a lower
// limit on p. With D = 0 the factor s is 1 and p is exact, which lets the test sit right on the
// limit.
TEST(SolveFourLines, VolumeAndDensityBounds) {
  JobState job = MonoclinicJob(MonoclinicLines(0.0075, 0.009, 0.012, 0.004, 16));
  const IndexTriple t1{1, 0, 0}, t2{0, 1, 0}, t3{0, 0, 1}, t4{1, 0, 1};
  const std::array<Real, 4> q = {0.0078125f, 0.015625f, 0.0078125f, 0.015625f};  // D = 0
  const Real p = 0.0078125f * 0.015625f * 0.0078125f;                            // s = 1
  MonoclinicTrialForm f;
  {
    job.run.adaptiveVolumeLimit = p;
    FourLineSolver solver;
    EXPECT_TRUE(SolveFourLines(job, t1, t2, t3, t4, q, solver, f));
    EXPECT_EQ(f.p, p);
  }
  {
    // The next larger float already rejects the form, so together with the case above the limit
    // itself is shown to be allowed.
    job.run.adaptiveVolumeLimit = std::nextafter(p, 1.0f);
    FourLineSolver solver;
    EXPECT_FALSE(SolveFourLines(job, t1, t2, t3, t4, q, solver, f));
  }
  // Takes the volume bound out, leaving the density window to decide the remaining two cases.
  job.run.adaptiveVolumeLimit = 0.0f;
  job.par.DENS = 0.00002f;
  job.lim.zCount = 1;
  // The window runs from p to 2p, so p sits on its lower edge and must be accepted; raising the
  // edge to 1.5p puts p outside.
  job.lim.detLowByZ[1] = p;
  job.lim.detHighByZ[1] = p * 2.0f;
  {
    FourLineSolver solver;
    EXPECT_TRUE(SolveFourLines(job, t1, t2, t3, t4, q, solver, f));
  }
  job.lim.detLowByZ[1] = p * 1.5f;
  {
    FourLineSolver solver;
    EXPECT_FALSE(SolveFourLines(job, t1, t2, t3, t4, q, solver, f));
  }
}

// ---- Skip rules of the general test -----------------------------------------------

TEST(MonoclinicSkipRules, FirstLine) {
  struct Case {
    IndexTriple t;
    bool allowed;
  };
  // Swapping h with l and A with C leaves Q unchanged, so some first lines would only repeat a
  // cell with its axes exchanged. The table refuses (0,0,1), (1,0,2) and (0,1,1), whose
  // counterparts are (1,0,0), (2,0,1) and (1,1,0). With negative h, (-1,0,1) and (-1,0,2) are
  // kept.
  const Case cases[] = {
      {{1, 0, 0}, true},  {{0, 1, 0}, true},  {{0, 0, 1}, false}, {{1, 0, 1}, true},
      {{-1, 0, 1}, true}, {{1, 0, 2}, false}, {{-1, 0, 2}, true}, {{2, 1, 1}, true},
      {{0, 1, 1}, false}, {{-1, 1, 2}, true},
  };
  for (const Case& c : cases)
    EXPECT_EQ(MonoclinicFirstLineAllowed(c.t), c.allowed) << c.t.h << c.t.k << c.t.l;
}

TEST(MonoclinicSkipRules, LaterLinesAgainstEarlierOnes) {
  struct Case {
    std::vector<IndexTriple> earlier;
    IndexTriple t;
    bool ordered, allowed;
  };
  // A line is refused when it repeats an earlier one, and (-1,0,0) counts as a repeat of (1,0,0),
  // whose Q is the same. When ordered is false the first line is left out of the comparison, but
  // later ones are still compared: after (1,0,0) and (0,1,0), (1,0,0) passes and (0,1,0) does not.
  // The zero triple passes, so this rule does not filter it.
  const std::vector<Case> cases = {
      {{{1, 0, 0}}, {1, 0, 0}, true, false},
      {{{1, 0, 0}}, {1, 0, 0}, false, true},  // line 1 not compared
      {{{1, 0, 0}}, {-2, 0, 0}, true, true},
      {{{1, 0, 0}}, {-1, 0, 0}, true, false},
      {{{-1, 0, 1}}, {0, 0, 0}, true, true},
      {{{1, 0, 0}, {0, 1, 0}}, {0, 1, 0}, true, false},
      {{{1, 0, 0}, {0, 1, 0}}, {0, 1, 0}, false, false},
      {{{1, 0, 0}, {0, 1, 0}}, {1, 0, 0}, false, true},
      {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}, {-1, 0, 1}, true, true},
      {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}, {0, 0, 1}, true, false},
      {{{2, 1, 1}, {0, 1, 0}, {1, 1, 1}}, {1, 1, 1}, false, false},
      {{{2, 1, 1}, {0, 1, 0}, {1, 1, 1}}, {2, 1, 1}, false, true},
      {{{2, 1, 1}, {0, 1, 0}, {1, 1, 1}}, {2, 1, 1}, true, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(MonoclinicLineAllowed(c.earlier.data(), static_cast<std::int32_t>(c.earlier.size()),
                                    c.ordered, c.t),
              c.allowed)
        << c.earlier.size() << " " << c.t.h << c.t.k << c.t.l << " " << c.ordered;
  }
}

// ---- Adaptive volume limit -----------------------------------------------------------

TEST(AdaptMonoclinicVolumeLimit, MovesHalfwayAfterTwentyFive) {
  JobState job = MonoclinicJob(MonoclinicLines(0.0075, 0.009, 0.012, 0.004, 16));
  const Real l6 = job.lim.lambda6Over64;
  // Volumes and products convert by p = lambda6Over64 / V^2, so this is the product of a 500 A^3
  // cell.
  const Real p500 = l6 / (500.0f * 500.0f);
  // Both modes share one job, so the limit, sum and count are set anew on each pass.
  for (std::int32_t mode : {1, 0}) {
    job.run.autoMode = mode;
    job.run.adaptiveVolumeLimit = l6 / (1000.0f * 1000.0f);
    job.run.adaptiveSum = 0;
    job.run.adaptiveCount = 0;
    CapturedOutput cap;
    // The first 24 solutions are just collected. The 25th moves the limit halfway from 1000
    // towards the mean of 500, which gives 750.
    for (int i = 0; i < 24; ++i) AdaptMonoclinicVolumeLimit(job, cap.out, p500);
    EXPECT_EQ(cap.longOut.Text(), "");
    AdaptMonoclinicVolumeLimit(job, cap.out, p500);
    if (mode == 1) {
      EXPECT_EQ(cap.longOut.Text(), "New monoclinic volume limit=   750. A**3");
      EXPECT_EQ(cap.keyboard.polls, 1);
      EXPECT_NEAR(std::sqrt(l6 / job.run.adaptiveVolumeLimit), 750.0f, 0.05f);
      EXPECT_EQ(job.run.adaptiveCount, 0);
      EXPECT_EQ(job.run.adaptiveSum, 0.0f);
    } else {
      EXPECT_EQ(cap.longOut.Text(), "");
      EXPECT_EQ(cap.keyboard.polls, 0);
      EXPECT_EQ(job.run.adaptiveVolumeLimit, l6 / (1000.0f * 1000.0f));
      // Without automatic mode the count still starts over after 25 solutions, though the limit
      // stays and nothing is written.
      EXPECT_EQ(job.run.adaptiveCount, 0);
    }
  }
}

TEST(AdaptMonoclinicVolumeLimit, KeyIStopsAtThePoll) {
  JobState job = MonoclinicJob(MonoclinicLines(0.0075, 0.009, 0.012, 0.004, 16));
  job.run.autoMode = 1;
  job.run.adaptiveVolumeLimit = job.lim.minDeterminant;
  job.run.adaptiveCount = 24;
  // The sum holds volumes: 24 cells of 1000 A^3, so that the next call completes the group of 25
  // with a mean of 1000 and the limit stays at 1000.
  job.run.adaptiveSum = 24000.0f;
  CapturedOutput cap;
  cap.keyboard.keys = {'i'};
  EXPECT_THROW(AdaptMonoclinicVolumeLimit(job, cap.out, job.lim.minDeterminant),
               trial_fixture::StopRequested);
  // The message is there in spite of the exception, so it must be written before the keyboard is
  // polled.
  EXPECT_EQ(cap.longOut.Text(), "New monoclinic volume limit=  1000. A**3");
}

// ---- General test ----------------------------------------------------------------------

const char* const kGeneralHeading =
    "Selected base lines (1,2,3,4) (1,2,3,5) (1,2,4,5)\n"
    "Base line one.(HKL)-Max=    0    0    0 Max H+K+L=    2\n"
    "Base line two.(HKL)-Max=    0    0    0 Max H+K+L=    3\n"
    "Base line three.(HKL)-Max=    0    0    0 Max H+K+L=    3\n"
    "Base line four.(HKL)-Max=    0    0    0 Max H+K+L=    4";

// All index limits 0: no trial at all, so only the set bookkeeping shows.
JobState EmptyWalkJob() {
  JobState job = MonoclinicJob(MonoclinicLines(0.0075, 0.009, 0.012, 0.004, 16));
  for (std::int32_t* x :
       {&job.par.MH1, &job.par.MK1, &job.par.ML1, &job.par.MH2, &job.par.MK2, &job.par.ML2,
        &job.par.MH3, &job.par.MK3, &job.par.ML3, &job.par.MH4, &job.par.MK4, &job.par.ML4})
    *x = 0;
  // The H+K+L limits keep their values, which is why the expected heading shows 2, 3, 3 and 4
  // beside the zero index limits.
  return job;
}

// With MONOGAM = 1 a call handles one set and keeps its place in baseSetCounter: the first call
// leaves 2, the seventh 8. The eighth finds no set, reports that and puts the counter back to 0.
TEST(RunGeneralMonoclinicTest, OneSetPerCallWithMonogam) {
  JobState job = EmptyWalkJob();
  job.par.MONOGAM = 1;
  // An arbitrary value, so that the later check shows the run itself put the limit back to the
  // fixed bound.
  job.run.adaptiveVolumeLimit = 123.0f;
  CapturedOutput cap;
  for (std::int32_t call = 1; call <= 7; ++call) {
    EXPECT_EQ(RunGeneralMonoclinicTest(job, cap.out), GeneralTestResult::kStageEnded) << call;
    EXPECT_EQ(job.run.baseSetCounter, call + 1);
  }
  EXPECT_EQ(job.run.adaptiveVolumeLimit, job.lim.minDeterminant);
  EXPECT_EQ(RunGeneralMonoclinicTest(job, cap.out), GeneralTestResult::kSetsExhausted);
  EXPECT_EQ(job.run.baseSetCounter, 0);
  // The heading appears once for all eight calls and already names the first three sets, so
  // separate lines are written from the fourth set on.
  const std::string expected = std::string(kGeneralHeading) +
                               "\nSelected base lines=  1  3  4  5"
                               "\nSelected base lines=  1  2  3  6"
                               "\nSelected base lines=  2  3  4  5"
                               "\nSelected base lines=  1  2  3  7";
  EXPECT_EQ(cap.longOut.Text(), expected);
  EXPECT_EQ(cap.condensed.Text(), expected);
  EXPECT_EQ(cap.screen.Text(), "");
}

// MONOSET 0 and 3 both mean the three sets named in the heading, so the fourth call is already
// past the end. SELECT = 9 shows that the heading names the sets with the selected line in front.
TEST(RunGeneralMonoclinicTest, MonosetBelowFourKeepsTheAnnouncedSets) {
  for (std::int32_t monoset : {0, 3}) {
    JobState job = EmptyWalkJob();
    job.par.MONOGAM = 1;
    job.par.MONOSET = monoset;
    job.par.SELECT = 9;
    CapturedOutput cap;
    for (int call = 1; call <= 3; ++call)
      EXPECT_EQ(RunGeneralMonoclinicTest(job, cap.out), GeneralTestResult::kStageEnded);
    EXPECT_EQ(RunGeneralMonoclinicTest(job, cap.out), GeneralTestResult::kSetsExhausted);
    EXPECT_EQ(cap.longOut.Text().substr(0, 62),
              "Selected base lines ( 9,1,2,3) ( 9,1,2,4) ( 9,1,3,4)\nBase line");
    // The form with the equals sign belongs to the sets after the third, so it must be missing
    // here.
    EXPECT_EQ(cap.longOut.Text().find("Selected base lines="), std::string::npos);
  }
}

// Without MONOGAM the same seven sets run inside one call, so the first return already reports
// them as exhausted.
TEST(RunGeneralMonoclinicTest, AllSetsInOneCallWithoutMonogam) {
  JobState job = EmptyWalkJob();
  job.par.MONOGAM = 0;
  CapturedOutput cap;
  EXPECT_EQ(RunGeneralMonoclinicTest(job, cap.out), GeneralTestResult::kSetsExhausted);
  EXPECT_EQ(job.run.baseSetCounter, 0);
  EXPECT_NE(cap.longOut.Text().find("Selected base lines=  1  2  3  7"), std::string::npos);
}

TEST(RunGeneralMonoclinicTest, FindsTheCellOfASyntheticPattern) {
  // Lines 1-4 are (1,0,0) (0,1,0) (0,0,1) (-1,0,1): set 1 gives the form.
  JobState job = MonoclinicJob(MonoclinicLines(0.0075, 0.009, 0.012, 0.004, 16));
  job.par.MONOGAM = 1;
  // Makes the solutions appear on the screen, which the last check of this test reads.
  job.par.LIST = 1;
  CapturedOutput cap;
  EXPECT_EQ(RunGeneralMonoclinicTest(job, cap.out), GeneralTestResult::kStageEnded);
  // C = 0.012 is the larger axis coefficient here, so it comes first and A = 0.0075 third.
  EXPECT_TRUE(ListHolds(job, 0.012, 0.009, 0.0075, 0.004, 16));
  EXPECT_EQ(job.list.indexedCount[1], 16);
  // The counter may exceed the list length, as a solution that is counted need not add an entry.
  EXPECT_GE(job.run.monoclinicGeneralSolutions, job.list.count);
  EXPECT_NE(cap.screen.Text().find("Monoclinic test. K= 16 XYZU="), std::string::npos);
}

// ---- (020)-search ----------------------------------------------------------------------

TEST(RunMonoclinic020Search, NegativeMonoWritesOnlyTheHeading) {
  JobState job = MonoclinicJob(MonoclinicLines(0.023, 0.0055, 0.017, 0.007, 18));
  job.par.MONO = -135;
  // Nonzero leftovers, so that the zeros checked at the end prove that the search clears them even
  // when it stops after the heading.
  job.run.adaptiveSum = 5.0f;
  job.run.adaptiveCount = 3;
  CapturedOutput cap;
  EXPECT_FALSE(RunMonoclinic020Search(job, cap.out));
  const std::string heading = "** MONOCLINIC test **************** Max. volume= 1000.";
  EXPECT_EQ(cap.longOut.Text(), heading + "\nMax beta allowed= -135 deg.");
  EXPECT_EQ(cap.condensed.Text(), heading + "\nMax beta allowed= -135 deg.");
  // The screen gets the volume heading but not the line with the largest beta, unlike the other
  // two outputs.
  EXPECT_EQ(cap.screen.Text(), heading + "\n");
  EXPECT_EQ(cap.keyboard.polls, 1);
  EXPECT_EQ(job.run.adaptiveVolumeLimit, job.lim.lambda6Over64 / (1000.0f * 1000.0f));
  EXPECT_EQ(job.run.adaptiveSum, 0.0f);
  EXPECT_EQ(job.run.adaptiveCount, 0);
  EXPECT_EQ(job.list.count, 0);
}

TEST(RunMonoclinic020Search, FindsAFormFromTheZeroTwoZeroLine) {
  // Q = 0.023 h^2 + 0.0055 k^2 + 0.017 l^2 + 0.007 hl: (020) is line 3,
  // (110) line 6 and (130) line 18; the zone hk0 leaves out line 2 (001)
  // and, further on, line 7 (-101), which fix C and D.
  JobState job = MonoclinicJob(MonoclinicLines(0.023, 0.0055, 0.017, 0.007, 18));
  job.par.LIST = 1;
  CapturedOutput cap;
  EXPECT_TRUE(RunMonoclinic020Search(job, cap.out));
  EXPECT_TRUE(ListHolds(job, 0.023, 0.0055, 0.017, 0.007, 18));
  EXPECT_GE(job.run.monoclinic020Solutions, 1);
  const std::string heading = "** MONOCLINIC test **************** Max. volume= 1000.";
  EXPECT_EQ(cap.longOut.Text(), heading + "\nMax beta allowed=  135 deg.\n(020)-search");
  const std::string& screen = cap.screen.Text();
  // The 14 extra characters are the search title with a line break on either side; this fixes the
  // start of the screen text before any solution.
  EXPECT_EQ(screen.substr(0, heading.size() + 14), heading + "\n(020)-search\n");
  EXPECT_NE(screen.find("Monoclinic (-20) K= 18 XYZU="), std::string::npos);
  EXPECT_EQ(screen.substr(screen.size() - 20), "End of (020)-search\n");
  EXPECT_EQ(cap.keyboard.polls, 2);
}

TEST(RunMonoclinic020Search, LooksPastTheThreeOneZeroLine) {
  // Q = 0.01 h^2 + 0.004 k^2 + 0.06 l^2 + 0.015 hl with (130), line 9,
  // observed 0.0003 high: within D2 of Q(110) + 2 Q(020), but outside the
  // zone's D1 window, so it is the first line outside the zone.  The search
  // passes over it and fixes C and D from lines 10 (-1,0,1) and 13 (0,0,1).
  std::vector<Real> lines = MonoclinicLines(0.01, 0.004, 0.06, 0.015, 16);
  // Makes sure that index 8 really is the (130) line at 0.01 + 9 * 0.004 = 0.046 before it is
  // moved; otherwise the test would disturb another line.
  ASSERT_FLOAT_EQ(lines[8], 0.046f);
  lines[8] = 0.0463f;
  JobState job = MonoclinicJob(lines);
  CapturedOutput cap;
  EXPECT_TRUE(RunMonoclinic020Search(job, cap.out));
  // One line fewer than the pattern has: the moved line stays unindexed by the true form.
  EXPECT_TRUE(ListHolds(job, 0.06, 0.004, 0.01, 0.015, 15));
}

TEST(RunMonoclinic020Search, ZoneThatIndexesEveryLineIsPassedOver) {
  // A pattern of the zone hk0 alone: the true zone leaves no line to fix C
  // and D, so no stored form has its A and B (other zones may give forms).
  JobState job = MonoclinicJob(MonoclinicLines(0.023, 0.0055, 0.5, 0.0, 12));
  CapturedOutput cap;
  // The result is ignored on purpose, since other zones may or may not produce forms.
  RunMonoclinic020Search(job, cap.out);
  for (std::int32_t i = 1; i <= job.list.count; ++i) {
    const auto& e = job.list.entry[i];
    // The zone's A can be stored first or third, depending on whether the C of that form is
    // smaller or larger, so both places are checked.
    const bool trueZone = std::fabs(static_cast<double>(e[2]) - 0.0055) < 1e-6 &&
                          (std::fabs(static_cast<double>(e[1]) - 0.023) < 1e-6 ||
                           std::fabs(static_cast<double>(e[3]) - 0.023) < 1e-6);
    EXPECT_FALSE(trueZone) << i;
  }
  EXPECT_EQ(cap.screen.Text().substr(cap.screen.Text().size() - 20), "End of (020)-search\n");
}

}  // namespace
}  // namespace dolva
