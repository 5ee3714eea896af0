#include "input/base_line_checks.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "input_test_support.h"

namespace dolva {
namespace {

using testing_support::CollectingDestinations;
using testing_support::LinesOf;

// A working list and the tolerances; `use`/`iq` are the working copies.
class BaseLines : public testing::Test {
 protected:
  void Load(const std::vector<float>& lines, std::int32_t idiv) {
    obs_.lineCount = static_cast<std::int32_t>(lines.size());
    for (int i = 1; i <= obs_.lineCount; ++i) {
      obs_.sin2Theta[i] = lines[static_cast<std::size_t>(i - 1)];
      obs_.intensity[i] = 10 * i;
    }
    obs_.deletedLineCount = 99;  // reset by the checks
    par_.IDIV = idiv;
    use_ = std::min(obs_.lineCount, 19);
    iq_ = use_ - 3;
  }
  void Check() { CheckBaseLines(sinks_.out, obs_, par_, use_, iq_); }
  std::vector<float> Working() const {
    std::vector<float> v;
    for (int i = 1; i <= obs_.lineCount; ++i) v.push_back(obs_.sin2Theta[i]);
    return v;
  }
  static std::vector<std::string> Removal(int removed, int order, int baseLine) {
    auto i3 = [](int v) {
      std::string s = std::to_string(v);
      return std::string(3 - s.size(), ' ') + s;
    };
    return {"Line number=" + i3(removed) + " should not be included in the DOLVA",
            "base line sets. Sine square theta for this line =" + i3(order),
            "times sine square theta for line number =" + i3(baseLine),
            "Line number=" + i3(removed) + " will be skipped in the trial phase."};
  }

  CollectingDestinations sinks_;
  ObservedPattern obs_;
  ControlParameters par_;
  std::int32_t use_ = 0, iq_ = 0;
};

TEST_F(BaseLines, ThirdLineAtFourTimesTheFirstIsRemovedWithItsMessage) {
  Load({0.0500f, 0.0700f, 0.2001f, 0.0910f, 0.1130f, 0.1370f, 0.1550f, 0.1690f, 0.1830f, 0.1970f},
       0);
  Check();
  const std::vector<std::string> expected = Removal(3, 4, 1);
  EXPECT_EQ(LinesOf(sinks_.screen), expected);
  EXPECT_EQ(LinesOf(sinks_.longOut), expected);
  EXPECT_EQ(LinesOf(sinks_.condensed), expected);
  EXPECT_EQ(sinks_.longOut.Text(),
            "Line number=  3 should not be included in the DOLVA\n"
            "base line sets. Sine square theta for this line =  4\n"
            "times sine square theta for line number =  1\n"
            "Line number=  3 will be skipped in the trial phase.");
  EXPECT_EQ(Working(), (std::vector<float>{0.0500f, 0.0700f, 0.0910f, 0.1130f, 0.1370f, 0.1550f,
                                           0.1690f, 0.1830f, 0.1970f}));
  EXPECT_EQ(obs_.intensity[3], 40);  // the intensities move with their lines
  EXPECT_EQ(obs_.deletedLineCount, 1);
  EXPECT_EQ(use_, 9);
  EXPECT_EQ(iq_, 6);
  // The saved list keeps every line for the final refinement.
  EXPECT_EQ(obs_.savedLineCount, 10);
  EXPECT_EQ(obs_.savedSin2Theta[3], 0.2001f);
  EXPECT_EQ(obs_.savedIntensity[3], 30);
}

TEST_F(BaseLines, RemovedNumbersCountTheLinesAlreadyRemoved) {
  Load({0.0500f, 0.0700f, 0.2001f, 0.2801f, 0.0910f, 0.1130f, 0.1370f, 0.1550f, 0.1690f}, 0);
  Check();
  std::vector<std::string> expected = Removal(3, 4, 1);
  const std::vector<std::string> second = Removal(4, 4, 2);
  expected.insert(expected.end(), second.begin(), second.end());
  EXPECT_EQ(LinesOf(sinks_.longOut), expected);
  EXPECT_EQ(obs_.deletedLineCount, 2);
  EXPECT_EQ(obs_.lineCount, 7);
  EXPECT_EQ(use_, 7);
  EXPECT_EQ(iq_, 4);
}

TEST_F(BaseLines, SevenLinesEndAfterTheFirstRemoval) {
  Load({0.0500f, 0.0700f, 0.2001f, 0.2801f, 0.0910f, 0.1130f, 0.1370f}, 0);
  Check();
  EXPECT_EQ(LinesOf(sinks_.longOut), Removal(3, 4, 1));
  EXPECT_EQ(obs_.lineCount, 6);  // 0.2801 = 4 x 0.07 stays: the checks ended
  EXPECT_EQ(obs_.deletedLineCount, 1);
}

TEST_F(BaseLines, HigherOrderBeyondTheWindowAdjustsButIsNotRemoved) {
  // Line 9 is the 2nd order of line 1 (4x), line 10 its 3rd order (9x).
  Load({0.0500f, 0.0700f, 0.0910f, 0.1130f, 0.1370f, 0.1550f, 0.1690f, 0.1830f, 0.2001f, 0.4503f},
       1);
  Check();
  EXPECT_TRUE(sinks_.longOut.Text().empty());
  EXPECT_EQ(obs_.lineCount, 10);
  // First from 0.2001/4, then again from 0.4503/9, which is within D2 of 9 x 0.050025.
  EXPECT_EQ(obs_.sin2Theta[1], 0.4503f / 9.0f);
  EXPECT_EQ(obs_.savedSin2Theta[1], 0.4503f / 9.0f);
  EXPECT_EQ(obs_.deletedLineCount, 0);
}

TEST_F(BaseLines, NoAdjustmentWithIdivZero) {
  Load({0.0500f, 0.0700f, 0.0910f, 0.1130f, 0.1370f, 0.1550f, 0.1690f, 0.1830f, 0.2001f}, 0);
  Check();
  EXPECT_EQ(obs_.sin2Theta[1], 0.0500f);
  EXPECT_EQ(use_, 9);
  EXPECT_EQ(iq_, 6);
}

TEST_F(BaseLines, ToleranceBelongsToThePredictedPosition) {
  struct Case {
    float base, other;
    bool removed;
  };
  // x = 4 * base; D1 = 0.0002 below SSQTL = 0.05, D2 = 0.0004 from it on.
  const Case cases[] = {
      {0.012475f, 0.0502f, false},  // x = 0.0499 < SSQTL: D1, though the line is above
      {0.0125f, 0.0497f, true},     // x = 0.05: D2, though the line is below SSQTL
      {0.0100f, 0.04015f, true},    // within D1
      {0.0100f, 0.0403f, false},    // beyond D1
  };
  for (const Case& c : cases) {
    CollectingDestinations sinks;
    ObservedPattern obs;
    obs.lineCount = 3;
    obs.sin2Theta[1] = c.base;
    obs.sin2Theta[2] = c.other;
    obs.sin2Theta[3] = 0.3f;
    ControlParameters par;
    par.IDIV = 0;
    std::int32_t use = 3, iq = 0;
    CheckBaseLines(sinks.out, obs, par, use, iq);
    EXPECT_EQ(obs.deletedLineCount, c.removed ? 1 : 0) << c.base << " " << c.other;
  }
}

TEST_F(BaseLines, ShortListsAreLeftAlone) {
  for (const std::vector<float>& lines : {std::vector<float>{}, std::vector<float>{0.05f}}) {
    Load(lines, 1);
    Check();
    EXPECT_EQ(obs_.lineCount, static_cast<std::int32_t>(lines.size()));
    EXPECT_EQ(obs_.savedLineCount, obs_.lineCount);
    EXPECT_EQ(obs_.deletedLineCount, 0);
  }
  EXPECT_TRUE(sinks_.longOut.Text().empty());
}

}  // namespace
}  // namespace dolva
