// The 44 reduced forms: a conventional cell of each lattice class is taken
// to the reduced cell of the form with the inverse of the form's
// transformation, reduced again, classified, and brought back to its
// conventional cell.
#include "reduction/conventional_cell.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <string>

#include "reduction/metric.h"

namespace dolva {
namespace {

struct Cell {
  float a, b, c, alpha, beta, gamma;
};

using Matrix = std::array<std::array<double, 3>, 3>;

Matrix MetricOf(const Cell& cell) {
  const double kRad = 3.14159265358979323846 / 180.0;
  const double a = cell.a, b = cell.b, c = cell.c;
  const double d = b * c * std::cos(double{cell.alpha} * kRad),
               e = a * c * std::cos(double{cell.beta} * kRad),
               f = a * b * std::cos(double{cell.gamma} * kRad);
  return {{{a * a, f, e}, {f, b * b, d}, {e, d, c * c}}};
}

// N G N^T.
Matrix Transform(const Matrix& n, const Matrix& g) {
  Matrix out{};
  for (int r = 0; r < 3; ++r)
    for (int s = 0; s < 3; ++s)
      for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) out[r][s] += n[r][i] * n[s][j] * g[i][j];
  return out;
}

double Det(const IntMatrix3& m) {
  return m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) -
         m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
         m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
}

Matrix Inverse(const IntMatrix3& m) {
  const double det = Det(m);
  Matrix inv{};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) {
      const int r0 = (j + 1) % 3, r1 = (j + 2) % 3, c0 = (i + 1) % 3, c1 = (i + 2) % 3;
      inv[i][j] = (m[r0][c0] * m[r1][c1] - m[r0][c1] * m[r1][c0]) / det;
    }
  return inv;
}

// The cell of a metric, as the evaluation would hand it over (32-bit reals).
Cell CellOf(const Matrix& g) {
  const double kDeg = 180.0 / 3.14159265358979323846;
  const double a = std::sqrt(g[0][0]), b = std::sqrt(g[1][1]), c = std::sqrt(g[2][2]);
  return {static_cast<float>(a),
          static_cast<float>(b),
          static_cast<float>(c),
          static_cast<float>(std::acos(g[1][2] / (b * c)) * kDeg),
          static_cast<float>(std::acos(g[0][2] / (a * c)) * kDeg),
          static_cast<float>(std::acos(g[0][1] / (a * b)) * kDeg)};
}

struct FormCase {
  std::int32_t form;
  std::int32_t latticeClass;
  Cell conventional;  // a cell of the class (unique axis b, hexagonal axes)
  IntMatrix3 matrix;  // reduced -> conventional, rows = new edges
};

// Conventional cells chosen so that the reduced cell obtained with the
// inverse matrix meets the conditions of the form and of no test before it.
// Forms 17, 27 and 43 start from the body-centred monoclinic cell.
// clang-format off
const FormCase kForms[] = {
    {1, kCubicF, {5.91f, 5.91f, 5.91f, 90, 90, 90},
     {{{1, -1, 1}, {1, 1, -1}, {-1, 1, 1}}}},
    {2, kRhombohedral, {3.34f, 3.34f, 7.26f, 90, 90, 120},
     {{{1, -1, 0}, {-1, 0, 1}, {-1, -1, -1}}}},
    {3, kCubicP, {6.82f, 6.82f, 6.82f, 90, 90, 90},
     {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}}},
    {4, kRhombohedral, {7.93f, 7.93f, 7.07f, 90, 90, 120},
     {{{1, -1, 0}, {-1, 0, 1}, {-1, -1, -1}}}},
    {5, kCubicI, {9.12f, 9.12f, 9.12f, 90, 90, 90},
     {{{1, 0, 1}, {1, 1, 0}, {0, 1, 1}}}},
    {6, kTetragonalI, {6.76f, 6.76f, 6.55f, 90, 90, 90},
     {{{0, 1, 1}, {1, 0, 1}, {1, 1, 0}}}},
    {7, kTetragonalI, {10.88f, 10.88f, 13.89f, 90, 90, 90},
     {{{1, 0, 1}, {1, 1, 0}, {0, 1, 1}}}},
    {8, kOrthorhombicI, {4.51f, 4.05f, 3.53f, 90, 90, 90},
     {{{-1, -1, 0}, {-1, 0, -1}, {0, -1, -1}}}},
    {9, kRhombohedral, {4.16f, 4.16f, 13.04f, 90, 90, 120},
     {{{1, 0, 0}, {-1, 1, 0}, {-1, -1, 3}}}},
    {10, kMonoclinicC, {6.08f, 5.38f, 10.46f, 90, 96.49f, 90},
     {{{1, 1, 0}, {1, -1, 0}, {0, 0, -1}}}},
    {11, kTetragonalP, {3.21f, 3.21f, 11.63f, 90, 90, 90},
     {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}}},
    {12, kHexagonalP, {7.89f, 7.89f, 15.51f, 90, 90, 120},
     {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}}},
    {13, kOrthorhombicC, {5.04f, 7.66f, 6.2f, 90, 90, 90},
     {{{1, 1, 0}, {-1, 1, 0}, {0, 0, 1}}}},
    {14, kMonoclinicC, {5.99f, 10.21f, 11.74f, 90, 104.46f, 90},
     {{{1, 1, 0}, {-1, 1, 0}, {0, 0, 1}}}},
    {15, kTetragonalI, {6.61f, 6.61f, 14.28f, 90, 90, 90},
     {{{1, 0, 0}, {0, 1, 0}, {1, 1, 2}}}},
    {16, kOrthorhombicF, {4.14f, 4.36f, 11.14f, 90, 90, 90},
     {{{-1, -1, 0}, {1, -1, 0}, {1, 1, 2}}}},
    {17, kMonoclinicC, {5.27f, 5.64f, 5.16f, 90, 110.94f, 90},
     {{{-1, 0, -1}, {-1, -1, 0}, {0, 1, 1}}}},
    {18, kTetragonalI, {8.0f, 8.0f, 5.93f, 90, 90, 90},
     {{{0, -1, 1}, {1, -1, -1}, {1, 0, 0}}}},
    {19, kOrthorhombicI, {8.06f, 9.84f, 11.21f, 90, 90, 90},
     {{{-1, 0, 0}, {0, -1, 1}, {-1, 1, 1}}}},
    {20, kMonoclinicC, {7.99f, 6.96f, 3.16f, 90, 102.27f, 90},
     {{{0, 1, 1}, {0, 1, -1}, {-1, 0, 0}}}},
    {21, kTetragonalP, {8.62f, 8.62f, 5.37f, 90, 90, 90},
     {{{0, 1, 0}, {0, 0, 1}, {1, 0, 0}}}},
    {22, kHexagonalP, {10.1f, 10.1f, 7.89f, 90, 90, 120},
     {{{0, 1, 0}, {0, 0, 1}, {1, 0, 0}}}},
    {23, kOrthorhombicC, {5.79f, 6.21f, 3.01f, 90, 90, 90},
     {{{0, 1, 1}, {0, -1, 1}, {1, 0, 0}}}},
    {24, kRhombohedral, {11.8f, 11.8f, 6.32f, 90, 90, 120},
     {{{1, 2, 1}, {0, -1, 1}, {1, 0, 0}}}},
    {25, kMonoclinicC, {10.38f, 11.71f, 7.05f, 90, 100.13f, 90},
     {{{0, 1, 1}, {0, -1, 1}, {1, 0, 0}}}},
    {26, kOrthorhombicF, {4.28f, 7.72f, 11.57f, 90, 90, 90},
     {{{1, 0, 0}, {-1, 2, 0}, {-1, 0, 2}}}},
    {27, kMonoclinicC, {9.48f, 3.45f, 9.59f, 90, 106.33f, 90},
     {{{0, -1, 1}, {-1, 0, 0}, {1, -1, -1}}}},
    {28, kMonoclinicC, {4.78f, 9.78f, 5.23f, 90, 93.2f, 90},
     {{{-1, 0, 0}, {-1, 0, 2}, {0, 1, 0}}}},
    {29, kMonoclinicC, {4.38f, 10.96f, 8.2f, 90, 102.1f, 90},
     {{{1, 0, 0}, {1, -2, 0}, {0, 0, -1}}}},
    {30, kMonoclinicC, {4.77f, 8.74f, 3.96f, 90, 98.02f, 90},
     {{{0, 1, 0}, {0, 1, -2}, {-1, 0, 0}}}},
    {31, kTriclinicP, {5.1f, 6.3f, 7.4f, 80.3f, 85.7f, 75.2f},
     {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}}},
    {32, kOrthorhombicP, {7.15f, 9.9f, 10.48f, 90, 90, 90},
     {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}}},
    {33, kMonoclinicP, {4.02f, 5.92f, 7.22f, 90, 103.34f, 90},
     {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}}},
    {34, kMonoclinicP, {4.66f, 10.43f, 5.88f, 90, 103.53f, 90},
     {{{-1, 0, 0}, {0, 0, -1}, {0, -1, 0}}}},
    {35, kMonoclinicP, {7.96f, 6.32f, 10.48f, 90, 99.14f, 90},
     {{{0, -1, 0}, {-1, 0, 0}, {0, 0, -1}}}},
    {36, kOrthorhombicC, {3.72f, 9.19f, 4.47f, 90, 90, 90},
     {{{1, 0, 0}, {-1, 0, -2}, {0, 1, 0}}}},
    {37, kMonoclinicC, {9.93f, 4.06f, 4.99f, 90, 93.62f, 90},
     {{{1, 0, 2}, {1, 0, 0}, {0, 1, 0}}}},
    {38, kOrthorhombicC, {5.3f, 10.73f, 8.0f, 90, 90, 90},
     {{{-1, 0, 0}, {1, 2, 0}, {0, 0, -1}}}},
    {39, kMonoclinicC, {7.15f, 3.3f, 7.62f, 90, 94.31f, 90},
     {{{-1, -2, 0}, {-1, 0, 0}, {0, 0, -1}}}},
    {40, kOrthorhombicC, {4.71f, 10.48f, 4.46f, 90, 90, 90},
     {{{0, -1, 0}, {0, 1, 2}, {-1, 0, 0}}}},
    {41, kMonoclinicC, {9.92f, 4.6f, 3.9f, 90, 101.31f, 90},
     {{{0, -1, -2}, {0, -1, 0}, {-1, 0, 0}}}},
    {42, kOrthorhombicI, {4.64f, 5.04f, 8.38f, 90, 90, 90},
     {{{-1, 0, 0}, {0, -1, 0}, {1, 1, 2}}}},
    {43, kMonoclinicC, {5.42f, 11.48f, 6.67f, 90, 92.75f, 90},
     {{{-1, 0, 0}, {-1, -1, -2}, {0, -1, 0}}}},
    {44, kTriclinicP, {3.96f, 9.51f, 9.71f, 106.77f, 90.96f, 93.74f},
     {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}}},
};
// clang-format on

// Volume of the conventional cell over that of the primitive one.
double CentringRatio(char centring) {
  switch (centring) {
    case 'C':
    case 'I':
      return 2;
    case 'R':
      return 3;
    case 'F':
      return 4;
    default:
      return 1;
  }
}

enum class Shape { kCubic, kTetragonal, kHexagonal, kOrthorhombic, kMonoclinic, kTriclinic };

Shape ShapeOf(std::int32_t latticeClass) {
  switch (latticeClass) {
    case kCubicF:
    case kCubicP:
    case kCubicI:
      return Shape::kCubic;
    case kTetragonalI:
    case kTetragonalP:
      return Shape::kTetragonal;
    case kRhombohedral:  // hexagonal axes
    case kHexagonalP:
      return Shape::kHexagonal;
    case kOrthorhombicI:
    case kOrthorhombicC:
    case kOrthorhombicF:
    case kOrthorhombicP:
      return Shape::kOrthorhombic;
    case kMonoclinicC:
    case kMonoclinicP:
      return Shape::kMonoclinic;
    default:
      return Shape::kTriclinic;
  }
}

// The edge and angle relations of the class, on the printed cell.
void ExpectClassMetric(const ConventionalCell& cc) {
  constexpr double kEdge = 2e-4, kAngle = 2e-3;
  switch (ShapeOf(cc.character.latticeClass)) {
    case Shape::kCubic:
      EXPECT_NEAR(cc.a, cc.b, kEdge);
      EXPECT_NEAR(cc.a, cc.c, kEdge);
      [[fallthrough]];
    case Shape::kOrthorhombic:
      EXPECT_EQ(cc.alpha, 90.0f);
      EXPECT_EQ(cc.beta, 90.0f);
      EXPECT_EQ(cc.gamma, 90.0f);
      break;
    case Shape::kTetragonal:
      EXPECT_NEAR(cc.a, cc.b, kEdge);
      EXPECT_EQ(cc.alpha, 90.0f);
      EXPECT_EQ(cc.beta, 90.0f);
      EXPECT_EQ(cc.gamma, 90.0f);
      break;
    case Shape::kHexagonal:
      EXPECT_NEAR(cc.a, cc.b, kEdge);
      EXPECT_EQ(cc.alpha, 90.0f);
      EXPECT_EQ(cc.beta, 90.0f);
      EXPECT_NEAR(cc.gamma, 120.0, kAngle);
      break;
    case Shape::kMonoclinic:
      EXPECT_EQ(cc.alpha, 90.0f);
      EXPECT_NE(cc.beta, 90.0f);
      EXPECT_EQ(cc.gamma, 90.0f);
      break;
    case Shape::kTriclinic:
      EXPECT_NE(cc.alpha, 90.0f);
      EXPECT_NE(cc.beta, 90.0f);
      EXPECT_NE(cc.gamma, 90.0f);
      break;
  }
}

// The primitive cell spanned by the lattice points of the centring of the
// conventional metric g (rows: primitive edges in conventional edges).
Matrix PrimitiveBasis(char centring) {
  switch (centring) {
    case 'C':
      return {{{0.5, 0.5, 0}, {0, 1, 0}, {0, 0, 1}}};
    case 'I':
      return {{{0.5, 0.5, 0.5}, {0, 1, 0}, {0, 0, 1}}};
    case 'F':
      return {{{0, 0.5, 0.5}, {0.5, 0, 0.5}, {0.5, 0.5, 0}}};
    case 'R':  // hexagonal axes, obverse
      return {{{2.0 / 3, 1.0 / 3, 1.0 / 3},
               {-1.0 / 3, 1.0 / 3, 1.0 / 3},
               {-1.0 / 3, -2.0 / 3, 1.0 / 3}}};
    default:
      return {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};
  }
}

Matrix ToMatrix(const MetricTensor& m) {
  return {{{m.A(), m.F(), m.E()}, {m.F(), m.B(), m.D()}, {m.E(), m.D(), m.C()}}};
}

// The reduced metric of a metric given in double precision.
ReducedMetric ReduceExactMetric(const Matrix& g) {
  const Cell cell = CellOf(g);
  MetricTensor m = CellToMetric(cell.a, cell.b, cell.c, cell.alpha, cell.beta, cell.gamma);
  NormaliseMetric(m);
  StringSink longOut;
  return ReduceMetric(m, kReductionTolerance, longOut);
}

void PrintTo(const FormCase& fc, std::ostream* os) { *os << "form " << fc.form; }

// A unimodular change of basis that the search has to undo.
constexpr IntMatrix3 kScramble = {{{1, 0, 0}, {1, 1, 0}, {-1, 0, 1}}};

class ReducedForm : public testing::TestWithParam<std::tuple<FormCase, bool>> {};

TEST_P(ReducedForm, ClassifiedAndBroughtToItsConventionalCell) {
  const auto& [fc, scrambled] = GetParam();
  ASSERT_EQ(Det(fc.matrix), CentringRatio(LatticeCentring(fc.latticeClass)));
  const Matrix conventional = MetricOf(fc.conventional);
  Matrix reducedG = Transform(Inverse(fc.matrix), conventional);
  if (scrambled) {
    Matrix s{};
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j) s[i][j] = kScramble[i][j];
    reducedG = Transform(s, reducedG);
  }
  const Cell input = CellOf(reducedG);

  MetricTensor g = CellToMetric(input.a, input.b, input.c, input.alpha, input.beta, input.gamma);
  NormaliseMetric(g);
  StringSink longOut;
  const ReducedMetric r = ReduceMetric(g, kReductionTolerance, longOut);
  ASSERT_EQ(r.status, 1);
  EXPECT_EQ(longOut.Text(), "");  // found in the first sweep

  const ConventionalCell cc = FindConventionalCell(r.metric, r.type);
  EXPECT_EQ(cc.character.form, fc.form);
  EXPECT_EQ(cc.character.latticeClass, fc.latticeClass);
  ExpectClassMetric(cc);
  const double reducedVolume = MetricVolume(r.metric);
  EXPECT_NEAR(double{cc.volume} / reducedVolume, CentringRatio(LatticeCentring(fc.latticeClass)),
              1e-4);
  const double given = std::sqrt(conventional[0][0] * conventional[1][1] * conventional[2][2] +
                                 2 * conventional[0][1] * conventional[0][2] * conventional[1][2] -
                                 conventional[0][0] * conventional[1][2] * conventional[1][2] -
                                 conventional[1][1] * conventional[0][2] * conventional[0][2] -
                                 conventional[2][2] * conventional[0][1] * conventional[0][1]);
  EXPECT_NEAR(cc.volume, given, given * 1e-4);

  // The centring of the class: the primitive cell of the centred lattice
  // points of the conventional cell reduces to the reduced cell again.
  const ReducedMetric back = ReduceExactMetric(
      Transform(PrimitiveBasis(LatticeCentring(fc.latticeClass)), ToMatrix(cc.metric)));
  EXPECT_EQ(back.type, r.type);
  for (std::size_t k = 0; k < 3; ++k) {
    EXPECT_NEAR(back.metric.pair[k].edge2, r.metric.pair[k].edge2, 1e-3) << "edge " << k;
    EXPECT_NEAR(back.metric.pair[k].product, r.metric.pair[k].product, 1e-3) << "product " << k;
  }
}

INSTANTIATE_TEST_SUITE_P(AllFortyFour, ReducedForm,
                         testing::Combine(testing::ValuesIn(kForms), testing::Bool()),
                         [](const testing::TestParamInfo<ReducedForm::ParamType>& info) {
                           return "Form" + std::to_string(std::get<0>(info.param).form) +
                                  (std::get<1>(info.param) ? "Scrambled" : "");
                         });

}  // namespace
}  // namespace dolva
