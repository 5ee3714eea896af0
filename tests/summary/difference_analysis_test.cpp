// The difference analysis: the list of values and differences, the
// multiples counted within the tolerance, and the table layout.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "summary/trial_summary.h"

namespace dolva {
namespace {

class DifferenceAnalysisTest : public testing::Test {
 protected:
  void SetLines(const std::vector<std::int32_t>& scaled, std::int32_t scaledD2) {
    job.par.USE = static_cast<std::int32_t>(scaled.size());
    for (std::size_t i = 0; i < scaled.size(); ++i)
      job.obs.scaledSin2Theta[static_cast<int>(i) + 1] = scaled[i];
    job.lim.scaledD2 = scaledD2;
  }
  // The table rows of the long output file.
  std::vector<std::string> Rows() {
    RunDifferenceAnalysis(job, out);
    longOut.Finish();
    std::istringstream in(longOut.Text());
    std::vector<std::string> rows;
    std::string line;
    bool inTable = false;
    while (std::getline(in, line)) {
      if (line == "  Nr mult. Diff.Table") {
        inTable = true;
      } else if (line == " No solution accepted.....THINK! ") {
        inTable = false;
      } else if (inTable) {
        rows.push_back(line);
      }
    }
    return rows;
  }
  // The multiple count column of each row.
  std::vector<int> Counts() {
    std::vector<int> counts;
    for (const std::string& r : Rows()) counts.push_back(std::stoi(r.substr(4, 5)));
    return counts;
  }

  JobState job;
  StringSink longOut, condensed, screen{true};
  NoKeyboard keys;
  Destinations out{longOut, condensed, screen, keys};
};

TEST_F(DifferenceAnalysisTest, WholeReportForTwoLines) {
  job.par.D2 = 0.0004f;
  SetLines({1000, 2000}, 0);
  // Values 2000, 2000-1000, 1000: 1000 divides 2000 and the other 1000.
  EXPECT_EQ(Rows(), (std::vector<std::string>{
                        "   1    2" + std::string(72, ' ') + " 0.010000",
                        "   2    2" + std::string(72, ' ') + " 0.010000",
                        "   3    0" + std::string(81, ' ') + " 0.020000",
                    }));
  std::istringstream in(longOut.Text());
  std::string l1, l2, l3, l4;
  std::getline(in, l1);
  std::getline(in, l2);
  std::getline(in, l3);
  std::getline(in, l4);
  EXPECT_EQ(l1, "PROGRAM FOR DIFFERENCE ANALYSIS");
  EXPECT_NE(l2.find("de Wolff"), std::string::npos);
  EXPECT_EQ(l3, "Number of sine square(Theta) used=    2");
  EXPECT_EQ(l4, " Delta=X/16 if this is less than   0.00040 otherwise Delta=   0.00040");
  EXPECT_NE(longOut.Text().find(" No solution accepted.....THINK! \nTest finished\n"),
            std::string::npos);
  condensed.Finish();
  EXPECT_EQ(condensed.Text(), " No solution accepted.....THINK! \n");
}

TEST_F(DifferenceAnalysisTest, FiveLinesGiveFifteenRows) {
  SetLines({1210, 1630, 2420, 3260, 4840}, 40);
  EXPECT_EQ(Rows().size(), 15u);
}

TEST_F(DifferenceAnalysisTest, AtMostTwentyRowsFromTwentyLines) {
  std::vector<std::int32_t> lines;
  for (int i = 1; i <= 25; ++i) lines.push_back(1000 + 517 * i);
  SetLines(lines, 40);
  std::vector<std::string> rows = Rows();
  EXPECT_EQ(rows.size(), 20u);
  std::istringstream in(longOut.Text());
  std::string line;
  std::getline(in, line);
  std::getline(in, line);
  std::getline(in, line);
  EXPECT_EQ(line, "Number of sine square(Theta) used=   20");
}

struct MultipleCase {
  const char* name;
  std::vector<std::int32_t> lines;
  std::int32_t scaledD2;
  std::vector<int> counts;  // in row order
};
void PrintTo(const MultipleCase& c, std::ostream* os) { *os << c.name; }

class Multiples : public DifferenceAnalysisTest,
                  public testing::WithParamInterface<MultipleCase> {};

TEST_P(Multiples, CountedWithinTheTolerance) {
  const MultipleCase& c = GetParam();
  SetLines(c.lines, c.scaledD2);
  EXPECT_EQ(Counts(), c.counts);
}

// Values of {1600, 3230}: 3230, 1630, 1600.  With delta 40, 3230 lies 30
// above 2 x 1600 and 30 below 2 x 1630; 1630 lies 30 above 1600.  With
// delta 20 nothing is close enough.  X/16 caps the tolerance: 340 lies 20
// above 2 x 160, within D2 but not within 160/16 = 10.  A negative
// difference (lines out of order) divides nothing and is no multiple.
INSTANTIATE_TEST_SUITE_P(
    Cases, Multiples,
    testing::Values(MultipleCase{"WithinDelta", {1600, 3230}, 40, {2, 1, 0}},
                    MultipleCase{"OutsideDelta", {1600, 3230}, 20, {0, 0, 0}},
                    MultipleCase{"DeltaCappedBySixteenth", {160, 340}, 40, {0, 0, 0}},
                    MultipleCase{"ExactDoubleWithZeroDelta", {1000, 2000}, 0, {2, 2, 0}},
                    MultipleCase{"BelowTheFirstMultipleDoesNotCount", {1000, 1990}, 40, {2, 1, 0}},
                    MultipleCase{"EqualLinesGiveAZeroDifference", {1000, 1000}, 40, {1, 1, 0}},
                    MultipleCase{"LinesOutOfOrder", {2000, 1000}, 40, {1, 0, 0}}),
    [](const testing::TestParamInfo<MultipleCase>& i) { return std::string(i.param.name); });

TEST_F(DifferenceAnalysisTest, LargerValuesStandFurtherRight) {
  // S(m) = 10000; the shift is 9 columns per power of 2/3 below it.
  SetLines({1000, 10000}, 0);
  std::vector<std::string> rows = Rows();
  ASSERT_EQ(rows.size(), 3u);
  // 10000 (k=1: 81 blanks), 9000 (k=1), 1000 (0.66667^6 x 10000 = 878 <= 1000: k=6, 36).
  EXPECT_EQ(rows[0], "   1    2" + std::string(36, ' ') + " 0.010000");
  EXPECT_EQ(rows[1], "   2    0" + std::string(81, ' ') + " 0.100000");
  EXPECT_EQ(rows[2], "   3    0" + std::string(81, ' ') + " 0.090000");
}

TEST_F(DifferenceAnalysisTest, TinyValueGetsNoShift) {
  SetLines({10, 10000}, 0);
  std::vector<std::string> rows = Rows();
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0], "   1    2 0.000100");  // 10 divides 10000 and 9990
}

}  // namespace
}  // namespace dolva
