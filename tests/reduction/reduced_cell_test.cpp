// The report of the cell reduction, as the condensed and the long output
// file receive it.
#include "reduction/reduced_cell.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

namespace dolva {
namespace {

struct CellValues {
  Real a, b, c, alpha, beta, gamma;
};

struct Report {
  std::string condensed, longOut;
  CellValues returned;
};

Report Reduce(const CellValues& cell) {
  StringSink longOut, condensed;
  Report r{"", "", cell};
  ReduceCell(longOut, condensed, r.returned.a, r.returned.b, r.returned.c, r.returned.alpha,
             r.returned.beta, r.returned.gamma);
  longOut.Finish();
  condensed.Finish();
  r.condensed = condensed.Text();
  r.longOut = longOut.Text();
  return r;
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The lines that follow `heading` (exclusive), `count` of them.
std::vector<std::string> After(const std::string& text, const std::string& heading, int count) {
  const std::vector<std::string> lines = Lines(text);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (lines[i] == heading) {
      return {lines.begin() + static_cast<std::ptrdiff_t>(i + 1),
              lines.begin() + static_cast<std::ptrdiff_t>(
                                  std::min(lines.size(), i + 1 + static_cast<std::size_t>(count)))};
    }
  }
  return {};
}

const std::string kReducedHeading = "      *** Reduced cell *** ";
const std::string kConventionalHeading = "      *** Conventional cell  (Metric symmetry) *** ";

TEST(ReduceCell, WritesEveryLineToBothFiles) {
  const Report r = Reduce({7.3f, 5.2f, 9.1f, 90, 104.5f, 90});
  const std::string expected =
      "The following unit cell reduction is ONLY valid if,\n"
      "and ONLY IF the unit cell found is PRIMITIVE.\n"
      "If the unit cell found is not primitive, you have to\n"
      "convert the cell to a primitive one and run a cell \n"
      "reduction program separately. \n"
      "\n"
      "      *** Input cell *** \n"
      "     A=  7.30000 B=  5.20000 C=  9.10000\n"
      "     ALFA= 90.000 BETA=104.500 GAMMA= 90.000\n"
      "     TOLERANCE=0.0500\n"
      "\n"
      "     Volume of input cell=    334.43 A3\n"
      "\n"
      "      *** Reduced cell *** \n"
      "     A=  5.20000 B=  7.30000 C=  9.10000\n"
      "     ALFA=104.5001 BETA= 90.0000 GAMMA= 90.0000\n"
      "\n"
      "     Volume of the reduced cell=    334.43 A3\n"
      "\n"
      "     Reduced form number = 35 Int.TAB.1,Sect. 5.1\n"
      "\n"
      "      *** Conventional cell  (Metric symmetry) *** \n"
      "     Monoclinic P\n"
      "     A=  9.10000 B=  5.20000 C=  7.30000\n"
      "     ALFA= 90.0000 BETA=104.5001 GAMMA= 90.0000\n"
      "\n"
      "     Volume of the conventional cell=    334.43 A3\n";
  EXPECT_EQ(r.condensed, expected);
  EXPECT_EQ(r.longOut, expected);
  // The conventional cell is handed back.
  EXPECT_NEAR(r.returned.a, 9.1, 1e-5);
  EXPECT_NEAR(r.returned.b, 5.2, 1e-5);
  EXPECT_NEAR(r.returned.c, 7.3, 1e-5);
  EXPECT_EQ(r.returned.alpha, 90.0f);
  EXPECT_NEAR(r.returned.beta, 104.5, 1e-3);
  EXPECT_EQ(r.returned.gamma, 90.0f);
}

TEST(ReduceCell, ThreeRightAnglesSortTheEdgesAndCycleThemForOrthorhombicP) {
  const Report r = Reduce({6, 4, 5, 90, 90, 90});
  EXPECT_EQ(After(r.condensed, kReducedHeading, 2),
            (std::vector<std::string>{"     A=  4.00000 B=  5.00000 C=  6.00000",
                                      "     ALFA= 90.0000 BETA= 90.0000 GAMMA= 90.0000"}));
  EXPECT_NE(r.condensed.find("     Reduced form number = 32 Int.TAB.1,Sect. 5.1\n"),
            std::string::npos);
  // Final setting: edges b, c, a of the reduced cell.
  EXPECT_EQ(
      After(r.condensed, kConventionalHeading, 3),
      (std::vector<std::string>{"     Orthorhombic P", "     A=  5.00000 B=  6.00000 C=  4.00000",
                                "     ALFA= 90.0000 BETA= 90.0000 GAMMA= 90.0000"}));
  // The class line of the primitive orthorhombic cell stays out of the long
  // output file; every other line is the same.
  std::string withoutClassLine = r.condensed;
  withoutClassLine.erase(withoutClassLine.find("     Orthorhombic P\n"), 20);
  EXPECT_EQ(r.longOut, withoutClassLine);
}

// A reduced triclinic cell comes out with the same edges and angles, and its
// conventional cell in setting S1.
TEST(ReduceCell, AlreadyReducedCellIsKept) {
  const Report r = Reduce({5.1f, 6.3f, 7.4f, 80.3f, 85.7f, 75.2f});
  EXPECT_EQ(After(r.condensed, kReducedHeading, 2),
            (std::vector<std::string>{"     A=  5.10000 B=  6.30000 C=  7.40000",
                                      "     ALFA= 80.3000 BETA= 85.7000 GAMMA= 75.2000"}));
  EXPECT_NE(r.condensed.find("     Reduced form number = 31 Int.TAB.1,Sect. 5.1\n"),
            std::string::npos);
  // S1: a' = -b, b' = -c, c' = a: alpha and beta obtuse, gamma acute.
  EXPECT_EQ(
      After(r.condensed, kConventionalHeading, 3),
      (std::vector<std::string>{"     Triclinic P", "     A=  6.30000 B=  7.40000 C=  5.10000",
                                "     ALFA= 94.3000 BETA=104.8000 GAMMA= 80.3000"}));
  EXPECT_EQ(r.longOut, r.condensed);
}

// The same cell with its edges cycled (b, c, a) and the new b reversed, which
// makes two angles obtuse: sorted back, all angles acute again.
TEST(ReduceCell, CycledCellWithTwoObtuseAnglesComesBackSortedAndAcute) {
  const Report r = Reduce({6.3f, 7.4f, 5.1f, 180 - 85.7f, 75.2f, 180 - 80.3f});
  const std::vector<std::string> reduced = After(r.condensed, kReducedHeading, 2);
  ASSERT_EQ(reduced.size(), 2u);
  EXPECT_EQ(reduced[0], "     A=  5.10000 B=  6.30000 C=  7.40000");
  float alpha, beta, gamma;
  ASSERT_EQ(
      std::sscanf(reduced[1].c_str(), "      ALFA=%f BETA=%f GAMMA=%f", &alpha, &beta, &gamma), 3);
  EXPECT_NEAR(alpha, 80.3, 2e-4);
  EXPECT_NEAR(beta, 85.7, 2e-4);
  EXPECT_NEAR(gamma, 75.2, 2e-4);
  EXPECT_NE(r.condensed.find("     Reduced form number = 31 Int.TAB.1,Sect. 5.1\n"),
            std::string::npos);
  EXPECT_NEAR(r.returned.a, 6.3, 1e-5);
  EXPECT_NEAR(r.returned.b, 7.4, 1e-5);
  EXPECT_NEAR(r.returned.c, 5.1, 1e-5);
  EXPECT_NEAR(r.returned.alpha, 94.3, 2e-4);
  EXPECT_NEAR(r.returned.beta, 104.8, 2e-4);
  EXPECT_NEAR(r.returned.gamma, 80.3, 2e-4);
}

TEST(ReduceCell, TriclinicWithoutAcuteAnglesInSettingS2) {
  const Report r = Reduce({3.96f, 9.51f, 9.71f, 106.77f, 90.96f, 93.74f});
  EXPECT_NE(r.condensed.find("     Reduced form number = 44 Int.TAB.1,Sect. 5.1\n"),
            std::string::npos);
  // S2: a' = b, b' = c, c' = a, all angles non-acute.
  EXPECT_EQ(
      After(r.condensed, kConventionalHeading, 3),
      (std::vector<std::string>{"     Triclinic P", "     A=  9.51000 B=  9.71000 C=  3.96000",
                                "     ALFA= 90.9601 BETA= 93.7401 GAMMA=106.7701"}));
}

struct RightAngleCase {
  Real alpha;
  const char* reducedAngles;
};

class NearlyRight : public testing::TestWithParam<RightAngleCase> {};

TEST_P(NearlyRight, CosineUpToOneTenThousandthIsARightAngle) {
  const Report r = Reduce({5, 6, 7, GetParam().alpha, 90, 90});
  const std::vector<std::string> reduced = After(r.condensed, kReducedHeading, 2);
  ASSERT_EQ(reduced.size(), 2u);
  EXPECT_EQ(reduced[1], GetParam().reducedAngles);
}

// cos(90.005 x 0.0174533) = -0.000088; cos(90.007 x 0.0174533) = -0.000123,
// which 57.295757 degrees to the radian brings back as 90.00708.
INSTANTIATE_TEST_SUITE_P(
    Cases, NearlyRight,
    testing::Values(RightAngleCase{90.005f, "     ALFA= 90.0000 BETA= 90.0000 GAMMA= 90.0000"},
                    RightAngleCase{90.007f, "     ALFA= 90.0071 BETA= 90.0000 GAMMA= 90.0000"}));

// The edges of a lattice that no sweep reduces: a = (5, 0, 0),
// b = (1, 6, 0), c = (0.5, 1.5, 7) - a - 4b.
CellValues Unreachable() {
  const double a[3] = {5, 0, 0}, b[3] = {1, 6, 0}, c[3] = {0.5 - 5 - 4, 1.5 - 24, 7};
  auto dot = [](const double* x, const double* y) {
    return x[0] * y[0] + x[1] * y[1] + x[2] * y[2];
  };
  const double la = std::sqrt(dot(a, a)), lb = std::sqrt(dot(b, b)), lc = std::sqrt(dot(c, c));
  const double deg = 180.0 / 3.14159265358979323846;
  return {static_cast<Real>(la),
          static_cast<Real>(lb),
          static_cast<Real>(lc),
          static_cast<Real>(std::acos(dot(b, c) / (lb * lc)) * deg),
          static_cast<Real>(std::acos(dot(a, c) / (la * lc)) * deg),
          static_cast<Real>(std::acos(dot(a, b) / (la * lb)) * deg)};
}

TEST(ReduceCell, SearchThatGivesUpWarnsAndGoesOn) {
  const Report r = Reduce(Unreachable());
  const std::string warning = "     .... WARNING Impossible data.....\n";
  const std::size_t at = r.condensed.find(warning);
  ASSERT_NE(at, std::string::npos);
  EXPECT_EQ(r.condensed.find(" SPACE DIAGONAL TEST "), std::string::npos);
  // The long output file has the progress lines of the extra sweeps just
  // before the warning, and is otherwise the same.
  std::string progress;
  for (int i = 0; i < 10; ++i) progress += " SPACE DIAGONAL TEST \n";
  std::string expectedLong = r.condensed;
  expectedLong.insert(at, progress);
  EXPECT_EQ(r.longOut, expectedLong);
  EXPECT_NE(r.condensed.find(kConventionalHeading), std::string::npos);
}

TEST(ReduceCell, DegenerateCellHasVolumeZeroAndNoNaN) {
  // Three unit edges at 130 degrees to each other do not close a cell.
  const Report r = Reduce({1, 1, 1, 130, 130, 130});
  EXPECT_NE(r.condensed.find("     Volume of input cell=      0.00 A3\n"), std::string::npos);
  EXPECT_EQ(r.condensed.find("nan"), std::string::npos);
  EXPECT_EQ(r.condensed.find("*****"), std::string::npos);
  EXPECT_FALSE(std::isnan(r.returned.a) || std::isnan(r.returned.alpha) ||
               std::isnan(r.returned.beta) || std::isnan(r.returned.gamma));
}

}  // namespace
}  // namespace dolva
