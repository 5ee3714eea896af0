#include "evaluation/line_listing.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace dolva {
namespace {

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> out;
  std::stringstream ss(text);
  std::string line;
  while (std::getline(ss, line)) out.push_back(line);
  return out;
}

class Listing : public testing::Test {
 protected:
  void Observe(const std::vector<Real>& q, const std::vector<std::int32_t>& intensity = {}) {
    obs.lineCount = static_cast<std::int32_t>(q.size());
    obs.hasIntensities = intensity.empty() ? 0 : 1;
    for (int i = 1; i <= obs.lineCount; ++i) {
      obs.sin2Theta[i] = q[static_cast<size_t>(i - 1)];
      if (!intensity.empty()) obs.intensity[i] = intensity[static_cast<size_t>(i - 1)];
    }
    range.qLast = obs.sin2Theta[obs.lineCount];
    range.q20 = obs.lineCount >= 20 ? obs.sin2Theta[20] : 0.0f;
    range.q30 = obs.lineCount >= 30 ? obs.sin2Theta[30] : 0.0f;
    range.qMax = range.qLast + 2.0f * par.D2;
  }
  void Entry(Real q, std::int32_t h, std::int32_t k, std::int32_t l) {
    LineEntry& e = table.entry[++table.count];
    e.q = q;
    e.h = h;
    e.k = k;
    e.l = l;
    e.useFlag = 1;
  }
  // Lines q_i = 0.005 i, each indexed by an entry 0.0001 below it.
  void EvenPattern(int n, int indexed) {
    std::vector<Real> q;
    for (int i = 1; i <= n; ++i) q.push_back(0.005f * static_cast<Real>(i));
    Observe(q);
    for (int i = 1; i <= indexed; ++i) Entry(q[static_cast<size_t>(i - 1)] - 0.0001f, i, 0, 0);
  }
  MeritResult List(bool print = true, bool copy = false) {
    return ListIndexedLines(obs, par, 1.5405981f, table, range, counts, print, copy, out);
  }
  std::vector<std::string> MeritLines() {
    std::vector<std::string> m;
    for (const std::string& l : Lines(longOut.Text()))
      if (l.rfind("M(", 0) == 0) m.push_back(l);
    return m;
  }

  ObservedPattern obs;
  ControlParameters par;
  LineTable table;
  PassRange range;
  LineCounts counts;
  StringSink longOut, condensed, screen;
  NoKeyboard keyboard;
  Destinations out{longOut, condensed, screen, keyboard};
};

TEST_F(Listing, MergesSortedTableWithTheObservedLines) {
  Observe({0.03f, 0.08f, 0.15f}, {100, 50, 20});
  // Unsorted on purpose.
  Entry(0.0802f, 2, 0, 0);
  Entry(0.06f, 1, 1, 0);
  Entry(0.03005f, 1, 0, 0);
  counts.calcCountAll = 5;
  const MeritResult r = List();
  const std::vector<std::string> expected = {
      "   H   K   L SST-OBS  SST-CALC   DELTA   2TH-OBS 2TH-CALC D-OBS   FREE PARAM.",
      "   1   0   0 0.030000 0.030050 -0.000050  19.948  19.965  4.4473         100",
      "   1   1   0          0.060000                    28.358",
      "   2   0   0 0.080000 0.080200 -0.000200  32.860  32.902  2.7234          50",
      "             0.150000                     45.573          1.9889          20",
      "Number of OBS. lines =    3",
      "Number of CALC. lines =    3",
      "M(  3)= 120  AV.EPS.= 0.0001250",
      "F  3 =  21.(0.029501,    5)",  // mean |delta 2theta| checked to 32-bit precision below
      " M   cf. J.Appl.Crystallogr. 1(1968)108 ",
      " F  cf. J.Appl.Crystallogr. 12(1979)60 ",
      "    1  Lines are unindexed ",
      "M-test=  120 Unindexed in the test=    1",
      "",
  };
  std::vector<std::string> lines = Lines(longOut.Text());
  ASSERT_EQ(lines.size(), expected.size());
  // The mean of 2theta differences of 32-bit values is good to a few 1e-6.
  EXPECT_EQ(lines[8].substr(0, 17), "F  3 =  21.(0.029");
  EXPECT_NEAR(std::stod(lines[8].substr(12, 8)), 0.029501, 4e-6);
  EXPECT_EQ(lines[8].substr(20), ",    5)");
  lines[8] = expected[8];
  EXPECT_EQ(lines, expected);
  EXPECT_EQ(condensed.Text(), "");
  EXPECT_EQ(r.mTest, 120);
  EXPECT_EQ(r.unindexedInTest, 1);
  EXPECT_EQ(r.worthPrinting, 1);
  // The table is left sorted.
  EXPECT_EQ(table.entry[1].h, 1);
  EXPECT_EQ(table.entry[3].h, 2);
}

TEST_F(Listing, RowsWithoutIntensities) {
  Observe({0.03f, 0.15f});
  Entry(0.03005f, 1, 0, 0);
  counts.calcCountAll = 2;
  List();
  const std::vector<std::string> lines = Lines(longOut.Text());
  ASSERT_GE(lines.size(), 3u);
  EXPECT_EQ(lines[1], "   1   0   0 0.030000 0.030050 -0.000050  19.948  19.965  4.4473");
  EXPECT_EQ(lines[2], "             0.150000                     45.573          1.9889  ");
}

TEST_F(Listing, WorkedDeWolffExample) {
  // q20 = 0.1, 20 lines all indexed with |delta| = 0.0001, 25 calculated lines.
  EvenPattern(20, 20);
  counts.calcCount20 = 25;
  counts.calcCountAll = 25;
  const MeritResult r = List();
  EXPECT_EQ(r.mTest, 20);
  EXPECT_EQ(r.unindexedInTest, 0);
  EXPECT_EQ(r.worthPrinting, 1);
  const std::vector<std::string> m = MeritLines();
  ASSERT_EQ(m.size(), 2u);  // N = 20 and N = n = 20
  EXPECT_EQ(m[0], "M( 20)=  20  AV.EPS.= 0.0001000");
}

TEST_F(Listing, CopySwitchWritesToCondensedAndSuppressesAReprint) {
  EvenPattern(20, 20);
  counts.calcCount20 = counts.calcCountAll = 25;
  const MeritResult r = List(false, true);
  EXPECT_EQ(longOut.Text(), "");
  EXPECT_NE(condensed.Text().find("M( 20)=  20"), std::string::npos);
  EXPECT_EQ(r.mTest, 20);
  EXPECT_EQ(r.worthPrinting, 0);
}

TEST_F(Listing, SilentRunComputesOnly) {
  EvenPattern(20, 20);
  counts.calcCount20 = counts.calcCountAll = 25;
  const MeritResult r = List(false, false);
  EXPECT_EQ(longOut.Text() + condensed.Text(), "");
  EXPECT_EQ(r.mTest, 20);
  EXPECT_EQ(r.worthPrinting, 1);
}

struct BlockCase {
  int lines;
  std::vector<std::string> prefixes;
};

TEST_F(Listing, FigureOfMeritBlocksFollowTheNumberOfLines) {
  const BlockCase cases[] = {
      {10, {"M( 10)="}}, {25, {"M( 20)=", "M( 25)="}}, {32, {"M( 20)=", "M( 30)=", "M( 32)="}}};
  for (const BlockCase& c : cases) {
    table.count = 0;
    longOut.Clear();
    EvenPattern(c.lines, c.lines);
    counts.calcCount20 = counts.calcCount30 = counts.calcCountAll = 40;
    List();
    const std::vector<std::string> m = MeritLines();
    ASSERT_EQ(m.size(), c.prefixes.size()) << c.lines;
    for (size_t i = 0; i < m.size(); ++i) EXPECT_EQ(m[i].substr(0, 7), c.prefixes[i]);
  }
}

TEST_F(Listing, FewerThanTwentyLinesJudgeByAllLines) {
  EvenPattern(10, 9);  // the last line stays unindexed
  counts.calcCountAll = 10;
  const MeritResult r = List();
  // M(n) = int(0.05 / (2 * 0.0001 * 10) + 0.5)
  EXPECT_EQ(r.mTest, 25);
  EXPECT_EQ(r.unindexedInTest, 1);
}

TEST_F(Listing, WorthPrintingNeedsMeritSixAndFewUnindexedLines) {
  // M(20) = 5 with no unindexed line: only M(n) >= 6 makes it worth printing.
  EvenPattern(20, 20);
  counts.calcCount20 = 100;
  counts.calcCountAll = 100;
  EXPECT_EQ(List(false).worthPrinting, 0);
  counts.calcCountAll = 80;
  MeritResult r = List(false);
  EXPECT_EQ(r.mTest, 5);
  EXPECT_EQ(r.worthPrinting, 1);
  // M(20) = 6 with 4 unindexed lines among the first 20.
  table.count = 0;
  EvenPattern(20, 16);
  counts.calcCount20 = counts.calcCountAll = 80;
  r = List(false);
  EXPECT_EQ(r.mTest, 6);
  EXPECT_EQ(r.unindexedInTest, 4);
  EXPECT_EQ(r.worthPrinting, 0);
}

TEST_F(Listing, EqualDistancesGoToTheFirstEntry) {
  // Exactly representable values: 1/32 with entries 2^-14 on either side.
  const Real q = 0.03125f, step = 0.00006103515625f;
  Observe({q, 0.0625f});
  Entry(q - step, 1, 0, 0);
  Entry(q + step, 0, 1, 0);
  Entry(0.0625f, 1, 1, 0);
  counts.calcCountAll = 3;
  List();
  const std::vector<std::string> lines = Lines(longOut.Text());
  EXPECT_EQ(lines[1].substr(0, 12), "   1   0   0");
  EXPECT_EQ(lines[1].substr(12, 9), " 0.031250");              // indexed
  EXPECT_EQ(lines[2].substr(0, 21), "   0   1   0         ");  // calculated only
  EXPECT_EQ(lines[3].substr(0, 21), "   1   1   0 0.062500");
}

TEST_F(Listing, ObservedLineBelowTheNextEntryDoesNotConsumeIt) {
  Observe({0.02f, 0.03f, 0.09f, 0.095f});
  Entry(0.0301f, 1, 0, 0);
  counts.calcCountAll = 1;
  const MeritResult r = List();
  const std::vector<std::string> lines = Lines(longOut.Text());
  EXPECT_EQ(lines[1].substr(0, 21), "             0.020000");  // unindexed
  EXPECT_EQ(lines[2].substr(0, 21), "   1   0   0 0.030000");  // indexed by the same entry
  EXPECT_EQ(lines[3], "             0.090000                     34.915          2.5677  ");
  EXPECT_EQ(lines[4], "             0.095000                     35.904          2.4992  ");
  EXPECT_EQ(r.unindexedInTest, 3);
}

}  // namespace
}  // namespace dolva
