#include "evaluation/form_and_cell.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace dolva {
namespace {

constexpr Real kLambda = 1.5405981f;
constexpr double kRad = 3.14159265358979 / 180.0;
constexpr Real kNoEdgeLimit = 1e6f;
constexpr Real kNoVolumeLimit = 1e9f;

Array1<Real, 6> Form(double p1, double p2 = 0, double p3 = 0, double p4 = 0, double p5 = 0,
                     double p6 = 0) {
  Array1<Real, 6> p;
  const double v[6] = {p1, p2, p3, p4, p5, p6};
  for (int i = 1; i <= 6; ++i) p[i] = static_cast<Real>(v[i - 1]);
  return p;
}

// The quadratic form (sin^2 theta units) of a triclinic cell, from the
// inverse of its direct metric, in double precision.
Array1<Real, 6> FormOfCell(double a, double b, double c, double al, double be, double ga) {
  const double ca = std::cos(al * kRad), cb = std::cos(be * kRad), cg = std::cos(ga * kRad);
  const double g[3][3] = {{a * a, a * b * cg, a * c * cb},
                          {a * b * cg, b * b, b * c * ca},
                          {a * c * cb, b * c * ca, c * c}};
  const double det = g[0][0] * (g[1][1] * g[2][2] - g[1][2] * g[2][1]) -
                     g[0][1] * (g[1][0] * g[2][2] - g[1][2] * g[2][0]) +
                     g[0][2] * (g[1][0] * g[2][1] - g[1][1] * g[2][0]);
  auto cof = [&](int r, int s) {
    const int r1 = (r + 1) % 3, r2 = (r + 2) % 3, s1 = (s + 1) % 3, s2 = (s + 2) % 3;
    return (g[r1][s1] * g[r2][s2] - g[r1][s2] * g[r2][s1]) / det;
  };
  const double k = static_cast<double>(kLambda) * static_cast<double>(kLambda) / 4.0;
  // A11, A22, A33, A13, A12, A23 of Q = sum A_ij h_i h_j
  return Form(k * cof(0, 0), k * cof(1, 1), k * cof(2, 2), 2 * k * cof(0, 2), 2 * k * cof(0, 1),
              2 * k * cof(1, 2));
}

double TriclinicVolume(double a, double b, double c, double al, double be, double ga) {
  const double ca = std::cos(al * kRad), cb = std::cos(be * kRad), cg = std::cos(ga * kRad);
  return a * b * c * std::sqrt(1 - ca * ca - cb * cb - cg * cg + 2 * ca * cb * cg);
}

double Lam2() { return static_cast<double>(kLambda) * static_cast<double>(kLambda); }

TEST(ParameterCount, OneTwoThreeTwoFourSix) {
  const std::int32_t expected[] = {1, 2, 3, 2, 4, 6};
  for (std::int32_t s = kCubic; s <= kTriclinic; ++s) EXPECT_EQ(ParameterCount(s), expected[s - 1]);
}

struct ConversionCase {
  const char* name;
  std::int32_t system;
  Array1<Real, 6> p;
  struct {
    double a, b, c, alpha, beta, gamma, volume;
  } expected;  // completed: degrees and volume
};
void PrintTo(const ConversionCase& c, std::ostream* os) { *os << c.name; }

class CellConversion : public testing::TestWithParam<ConversionCase> {};

TEST_P(CellConversion, GivesTheCompletedCell) {
  const ConversionCase& c = GetParam();
  CellParameters rad;
  ASSERT_EQ(FormToCell(c.p, kLambda, c.system, kNoEdgeLimit, kNoVolumeLimit, rad), 1);
  const CellParameters cell = CompleteCell(c.system, rad);
  EXPECT_NEAR(cell.a, c.expected.a, 1e-4);
  EXPECT_NEAR(cell.b, c.expected.b, 1e-4);
  EXPECT_NEAR(cell.c, c.expected.c, 1e-4);
  EXPECT_NEAR(cell.alpha, c.expected.alpha, 1e-3);
  EXPECT_NEAR(cell.beta, c.expected.beta, 1e-3);
  EXPECT_NEAR(cell.gamma, c.expected.gamma, 1e-3);
  EXPECT_NEAR(cell.volume, c.expected.volume, 1e-4 * c.expected.volume);
}

const double kSin100 = std::sin(100 * kRad), kCos100 = std::cos(100 * kRad);

INSTANTIATE_TEST_SUITE_P(
    Systems, CellConversion,
    testing::Values(
        ConversionCase{"cubic", kCubic, Form(Lam2() / 100), {5, 5, 5, 90, 90, 90, 125}},
        ConversionCase{
            "tetragonal", kTetragonal, Form(Lam2() / 64, Lam2() / 144), {4, 4, 6, 90, 90, 90, 96}},
        // Hexagonal: Q = P1 (h^2 + hk + k^2) + P2 l^2 with a = lambda / sqrt(3 P1).
        ConversionCase{"hexagonal",
                       kHexagonal,
                       Form(Lam2() / 27, Lam2() / 100),
                       {3, 3, 5, 90, 90, 120, 0.8660254 * 9 * 5}},
        ConversionCase{"orthorhombic",
                       kOrthorhombic,
                       Form(Lam2() / 36, Lam2() / 64, Lam2() / 100),
                       {3, 4, 5, 90, 90, 90, 60}},
        ConversionCase{"monoclinic",
                       kMonoclinic,
                       Form(Lam2() / (100 * kSin100 * kSin100), Lam2() / 144,
                            Lam2() / (196 * kSin100 * kSin100),
                            -2 * kCos100 * Lam2() / (4 * 35 * kSin100 * kSin100)),
                       {5, 6, 7, 90, 100, 90, 210 * kSin100}},
        // The same lattice with h -> -h: a negative hl coefficient.
        ConversionCase{"monoclinic negative hl",
                       kMonoclinic,
                       Form(Lam2() / (100 * kSin100 * kSin100), Lam2() / 144,
                            Lam2() / (196 * kSin100 * kSin100),
                            2 * kCos100 * Lam2() / (4 * 35 * kSin100 * kSin100)),
                       {5, 6, 7, 90, 100, 90, 210 * kSin100}},
        ConversionCase{"monoclinic right angle",
                       kMonoclinic,
                       Form(Lam2() / 36, Lam2() / 64, Lam2() / 100, 0),
                       {3, 4, 5, 90, 90, 90, 60}},
        ConversionCase{"triclinic rectangular",
                       kTriclinic,
                       Form(Lam2() / 36, Lam2() / 64, Lam2() / 100),
                       {3, 4, 5, 90, 90, 90, 60}},
        ConversionCase{"triclinic",
                       kTriclinic,
                       FormOfCell(6.7486, 7.0335, 7.1232, 85.96, 63.79, 82.86),
                       {6.7486, 7.0335, 7.1232, 85.96, 63.79, 82.86,
                        (TriclinicVolume(6.7486, 7.0335, 7.1232, 85.96, 63.79, 82.86))}},
        ConversionCase{"triclinic obtuse",
                       kTriclinic,
                       FormOfCell(4.9747, 8.7038, 12.204, 90.32, 93.02, 90.62),
                       {4.9747, 8.7038, 12.204, 90.32, 93.02, 90.62,
                        (TriclinicVolume(4.9747, 8.7038, 12.204, 90.32, 93.02, 90.62))}}),
    [](const testing::TestParamInfo<ConversionCase>& info) {
      std::string n = info.param.name;
      for (char& ch : n)
        if (ch == ' ') ch = '_';
      return n;
    });

TEST(FormToCell, MonoclinicRightAngleIsExact) {
  CellParameters rad;
  ASSERT_EQ(FormToCell(Form(0.01, 0.02, 0.03, 0), kLambda, kMonoclinic, 25, 2000, rad), 1);
  EXPECT_EQ(rad.beta, 1.570796f);
  EXPECT_FLOAT_EQ(rad.a, kLambda / (2.0f * std::sqrt(0.01f)));
  EXPECT_FLOAT_EQ(rad.c, kLambda / (2.0f * std::sqrt(0.03f)));
}

TEST(FormToCell, SetsOnlyTheOutputsOfTheSystem) {
  CellParameters rad;
  rad.b = 77.0f;
  rad.alpha = 1.0f;
  rad.volume = 3.0f;
  ASSERT_EQ(FormToCell(Form(0.01, 0.02), kLambda, kTetragonal, 25, 2000, rad), 1);
  EXPECT_EQ(rad.b, 77.0f);
  EXPECT_EQ(rad.alpha, 1.0f);
  EXPECT_EQ(rad.volume, 3.0f);
}

TEST(FormToCell, ObtuseTriclinicAngleComesOutNegative) {
  CellParameters rad;
  ASSERT_EQ(FormToCell(FormOfCell(5, 6, 7, 90, 110, 90), kLambda, kTriclinic, 25, 2000, rad), 1);
  EXPECT_LT(rad.beta, 0.0f);
  EXPECT_EQ(rad.alpha, 1.570796f);
  EXPECT_NEAR(CompleteCell(kTriclinic, rad).beta, 110.0, 1e-3);
}

struct RejectionCase {
  const char* name;
  std::int32_t system;
  Array1<Real, 6> p;
};

TEST(FormToCell, RejectsUnusableForms) {
  const RejectionCase cases[] = {
      {"triclinic zero diagonal", kTriclinic, Form(0.01, 0.0, 0.02)},
      {"triclinic negative diagonal", kTriclinic, Form(0.01, 0.02, -0.02)},
      {"triclinic |cos alpha*| > 1", kTriclinic, Form(0.01, 0.01, 0.01, 0, 0, 0.0201)},
      {"triclinic |cos beta*| > 1", kTriclinic, Form(0.01, 0.01, 0.01, -0.0201, 0, 0)},
      // cos alpha* = cos beta* = cos gamma* = -0.6: D = -0.512
      {"triclinic D < 0", kTriclinic, Form(0.01, 0.01, 0.01, -0.012, -0.012, -0.012)},
      {"cubic zero", kCubic, Form(0.0)},
      {"tetragonal negative", kTetragonal, Form(0.01, -0.01)},
      {"hexagonal zero", kHexagonal, Form(0.0, 0.01)},
      {"orthorhombic negative", kOrthorhombic, Form(0.01, 0.02, -0.03)},
      {"monoclinic negative", kMonoclinic, Form(-0.01, 0.02, 0.03, 0.001)},
      {"monoclinic |cos beta*| >= 1", kMonoclinic, Form(0.01, 0.02, 0.01, 0.02)},
  };
  for (const RejectionCase& rc : cases) {
    CellParameters rad;
    rad.a = rad.b = rad.c = 11.0f;
    rad.alpha = rad.beta = rad.gamma = 0.5f;
    rad.volume = 99.0f;
    EXPECT_EQ(FormToCell(rc.p, kLambda, rc.system, kNoEdgeLimit, kNoVolumeLimit, rad), 0)
        << rc.name;
    // Nothing is set before the rejection.
    EXPECT_EQ(rad.a, 11.0f) << rc.name;
    EXPECT_EQ(rad.beta, 0.5f) << rc.name;
    EXPECT_EQ(rad.volume, 99.0f) << rc.name;
  }
}

TEST(FormToCell, TriclinicLimitsAcceptTheBoundaryValues) {
  const Array1<Real, 6> p = FormOfCell(5, 6, 7, 80, 100, 95);
  CellParameters rad;
  ASSERT_EQ(FormToCell(p, kLambda, kTriclinic, kNoEdgeLimit, kNoVolumeLimit, rad), 1);
  const Real volume = rad.volume;
  const Real longest = std::max(rad.a, std::max(rad.b, rad.c));
  CellParameters other;
  EXPECT_EQ(FormToCell(p, kLambda, kTriclinic, kNoEdgeLimit, volume, other), 1);
  EXPECT_EQ(FormToCell(p, kLambda, kTriclinic, kNoEdgeLimit, std::nextafter(volume, 0.0f), other),
            0);
  EXPECT_EQ(FormToCell(p, kLambda, kTriclinic, longest, kNoVolumeLimit, other), 1);
  EXPECT_EQ(
      FormToCell(p, kLambda, kTriclinic, std::nextafter(longest, 0.0f), kNoVolumeLimit, other), 0);
}

TEST(FormToCell, RectangularTriclinicVolumeIsTestedAgainstTheLimit) {
  CellParameters rad;
  const Array1<Real, 6> p = Form(Lam2() / 36, Lam2() / 64, Lam2() / 100);
  EXPECT_EQ(FormToCell(p, kLambda, kTriclinic, 25, 59.0f, rad), 0);
  EXPECT_EQ(FormToCell(p, kLambda, kTriclinic, 25, 61.0f, rad), 1);
}

TEST(CompleteCell, CubicFromTheEdgeCaseForm) {
  CellParameters rad;
  ASSERT_EQ(FormToCell(Form(Lam2() / 100), kLambda, kCubic, 25, 2000, rad), 1);
  const CellParameters cell = CompleteCell(kCubic, rad);
  EXPECT_NEAR(cell.a, 5.0, 1e-5);
  EXPECT_EQ(cell.b, cell.a);
  EXPECT_EQ(cell.c, cell.a);
  // A right angle is 1.5707963 rad converted by 0.0174533 rad per degree.
  EXPECT_EQ(cell.alpha, 1.5707963f / 0.0174533f);
  EXPECT_NEAR(cell.volume, 125.0, 1e-3);
}

}  // namespace
}  // namespace dolva
