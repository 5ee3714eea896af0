#include "report/format.h"

#include <gtest/gtest.h>

#include "report/destinations.h"

namespace dolva {
namespace {

// Expected strings are gfortran 12's output for the same descriptors on the
// same 32-bit reals.
struct FCase {
  float value;
  int width, decimals;
  const char* expected;
};
class FEdit : public testing::TestWithParam<FCase> {};
TEST_P(FEdit, MatchesFortran) {
  const auto& c = GetParam();
  EXPECT_EQ(FormatF(c.value, c.width, c.decimals), c.expected)
      << c.value << " F" << c.width << "." << c.decimals;
}
INSTANTIATE_TEST_SUITE_P(
    Widths, FEdit,
    testing::Values(FCase{0.5f, 4, 3, ".500"}, FCase{-0.5f, 4, 3, "****"},
                    FCase{0.0f, 4, 3, ".000"}, FCase{0.5f, 3, 0, " 0."},
                    FCase{-0.5f, 3, 0, "-0."}, FCase{35.4f, 5, 0, "  35."},
                    FCase{35.5f, 3, 0, "36."}, FCase{-35.5f, 3, 0, "***"},
                    FCase{-35.5f, 5, 0, " -36."}, FCase{35.4f, 10, 6, " 35.400002"},
                    FCase{12.3456f, 6, 2, " 12.35"}, FCase{12345.6f, 8, 4, "********"},
                    FCase{0.125f, 6, 2, "  0.12"}, FCase{-0.0004f, 6, 2, " -0.00"},
                    FCase{0.0004f, 8, 4, "  0.0004"}, FCase{1.5405981f, 10, 6, "  1.540598"},
                    FCase{999.96f, 5, 0, "1000."}, FCase{999.96f, 4, 1, "****"},
                    FCase{-0.75f, 4, 1, "-0.8"}, FCase{-0.75f, 5, 2, "-0.75"},
                    FCase{-35.5f, 4, 1, "****"}));

TEST(FEdit, NonFiniteFillsTheField) {
  EXPECT_EQ(FormatF(std::numeric_limits<double>::quiet_NaN(), 6, 2), "******");
  EXPECT_EQ(FormatF(std::numeric_limits<double>::infinity(), 4, 1), "****");
}

TEST(IEdit, RightAlignedOrAsterisks) {
  EXPECT_EQ(FormatI(1234, 3), "***");
  EXPECT_EQ(FormatI(-42, 5), "  -42");
  EXPECT_EQ(FormatI(-5, 2), "-5");
  EXPECT_EQ(FormatI(-100, 3), "***");
  EXPECT_EQ(FormatI(0, 4), "   0");
}

TEST(AEdit, PadsLeftOrCuts) {
  EXPECT_EQ(FormatA("OK", 4), "  OK");
  EXPECT_EQ(FormatA("ORTHO", 3), "ORT");
}

TEST(Rec, BuildsLinesAtSlashes) {
  Rec r;
  r.T(" Max cell edge=").F(25.0, 5, 1).Slash().X(5).T(" A=").I(7, 3).Slash();
  ASSERT_EQ(r.Lines().size(), 3u);
  EXPECT_EQ(r.Lines()[0], " Max cell edge= 25.0");
  EXPECT_EQ(r.Lines()[1], "      A=  7");
  EXPECT_EQ(r.Lines()[2], "");
  EXPECT_EQ(Free(" Number of plausible solutions =").FreeI(1).Lines()[0],
            "  Number of plausible solutions = 1");
}

TEST(Sink, AppliesLineControlAndDropsIt) {
  StringSink file;
  file.WriteLine(" Stop limits");
  file.WriteLine("0After an empty line");
  file.WriteLine("1New page");
  file.WriteLine("+Overprint");
  file.WriteLine("");  // an empty record is an empty line
  file.Finish();
  EXPECT_EQ(file.Text(), "Stop limits\n\nAfter an empty line\n\fNew page\rOverprint\n\n");
}

TEST(Sink, CutsLinesAt130Characters) {
  StringSink file;
  file.WriteLine(" " + std::string(140, 'x'));
  file.Finish();
  EXPECT_EQ(file.Text(), std::string(130, 'x') + "\n");
}

TEST(Sink, ScreenEndsEachLineAtOnce) {
  StringSink screen(true);
  screen.WriteLine(" Orthorhombic dominant zone test");
  EXPECT_EQ(screen.Text(), "Orthorhombic dominant zone test\n");
}

}  // namespace
}  // namespace dolva
