// Lattice character and conventional cell of a reduced cell.  The tests
// follow the listing order of the reduced-form table (International Tables
// Vol. I, Sect. 5.1; Mighell, Santoro & Donnay), the transformations are
// those of its revised reprint (Mighell, J. Res. NIST 106 (2001) 983), the
// same as International Tables Vol. A, Table 9.2.5.1, except that forms 17
// and 27 give the body-centred monoclinic cell, which ResetCentredMonoclinic
// turns into the C-centred one.
#include "reduction/conventional_cell.h"

#include <array>
#include <cassert>
#include <cmath>
#include <utility>

#include "reduction/report_lines.h"

namespace dolva {

namespace {

// Row r gives conventional edge r in terms of the reduced edges a, b, c.
constexpr std::array<IntMatrix3, kReducedForms> kConventionalMatrices = {{
    {{{1, -1, 1}, {1, 1, -1}, {-1, 1, 1}}},     // 1  cF
    {{{1, -1, 0}, {-1, 0, 1}, {-1, -1, -1}}},   // 2  hR
    {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}},        // 3  cP
    {{{1, -1, 0}, {-1, 0, 1}, {-1, -1, -1}}},   // 4  hR
    {{{1, 0, 1}, {1, 1, 0}, {0, 1, 1}}},        // 5  cI
    {{{0, 1, 1}, {1, 0, 1}, {1, 1, 0}}},        // 6  tI
    {{{1, 0, 1}, {1, 1, 0}, {0, 1, 1}}},        // 7  tI
    {{{-1, -1, 0}, {-1, 0, -1}, {0, -1, -1}}},  // 8  oI
    {{{1, 0, 0}, {-1, 1, 0}, {-1, -1, 3}}},     // 9  hR
    {{{1, 1, 0}, {1, -1, 0}, {0, 0, -1}}},      // 10 mC
    {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}},        // 11 tP
    {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}},        // 12 hP
    {{{1, 1, 0}, {-1, 1, 0}, {0, 0, 1}}},       // 13 oC
    {{{1, 1, 0}, {-1, 1, 0}, {0, 0, 1}}},       // 14 mC
    {{{1, 0, 0}, {0, 1, 0}, {1, 1, 2}}},        // 15 tI
    {{{-1, -1, 0}, {1, -1, 0}, {1, 1, 2}}},     // 16 oF
    {{{-1, 0, -1}, {-1, -1, 0}, {0, 1, 1}}},    // 17 mC (body-centred cell)
    {{{0, -1, 1}, {1, -1, -1}, {1, 0, 0}}},     // 18 tI
    {{{-1, 0, 0}, {0, -1, 1}, {-1, 1, 1}}},     // 19 oI
    {{{0, 1, 1}, {0, 1, -1}, {-1, 0, 0}}},      // 20 mC
    {{{0, 1, 0}, {0, 0, 1}, {1, 0, 0}}},        // 21 tP
    {{{0, 1, 0}, {0, 0, 1}, {1, 0, 0}}},        // 22 hP
    {{{0, 1, 1}, {0, -1, 1}, {1, 0, 0}}},       // 23 oC
    {{{1, 2, 1}, {0, -1, 1}, {1, 0, 0}}},       // 24 hR
    {{{0, 1, 1}, {0, -1, 1}, {1, 0, 0}}},       // 25 mC
    {{{1, 0, 0}, {-1, 2, 0}, {-1, 0, 2}}},      // 26 oF
    {{{0, -1, 1}, {-1, 0, 0}, {1, -1, -1}}},    // 27 mC (body-centred cell)
    {{{-1, 0, 0}, {-1, 0, 2}, {0, 1, 0}}},      // 28 mC
    {{{1, 0, 0}, {1, -2, 0}, {0, 0, -1}}},      // 29 mC
    {{{0, 1, 0}, {0, 1, -2}, {-1, 0, 0}}},      // 30 mC
    {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}},        // 31 aP
    {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}},        // 32 oP
    {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}},        // 33 mP
    {{{-1, 0, 0}, {0, 0, -1}, {0, -1, 0}}},     // 34 mP
    {{{0, -1, 0}, {-1, 0, 0}, {0, 0, -1}}},     // 35 mP
    {{{1, 0, 0}, {-1, 0, -2}, {0, 1, 0}}},      // 36 oC
    {{{1, 0, 2}, {1, 0, 0}, {0, 1, 0}}},        // 37 mC
    {{{-1, 0, 0}, {1, 2, 0}, {0, 0, -1}}},      // 38 oC
    {{{-1, -2, 0}, {-1, 0, 0}, {0, 0, -1}}},    // 39 mC
    {{{0, -1, 0}, {0, 1, 2}, {-1, 0, 0}}},      // 40 oC
    {{{0, -1, -2}, {0, -1, 0}, {-1, 0, 0}}},    // 41 mC
    {{{-1, 0, 0}, {0, -1, 0}, {1, 1, 2}}},      // 42 oI
    {{{-1, 0, 0}, {-1, -1, -2}, {0, -1, 0}}},   // 43 mC (body-centred cell)
    {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}},        // 44 aP
}};

constexpr std::array<std::int32_t, kReducedForms> kClassOfForm = {
    kCubicF,        kRhombohedral,  kCubicP,        kRhombohedral,  kCubicI,         // 1-5
    kTetragonalI,   kTetragonalI,   kOrthorhombicI, kRhombohedral,  kMonoclinicC,    // 6-10
    kTetragonalP,   kHexagonalP,    kOrthorhombicC, kMonoclinicC,   kTetragonalI,    // 11-15
    kOrthorhombicF, kMonoclinicC,   kTetragonalI,   kOrthorhombicI, kMonoclinicC,    // 16-20
    kTetragonalP,   kHexagonalP,    kOrthorhombicC, kRhombohedral,  kMonoclinicC,    // 21-25
    kOrthorhombicF, kMonoclinicC,   kMonoclinicC,   kMonoclinicC,   kMonoclinicC,    // 26-30
    kTriclinicP,    kOrthorhombicP, kMonoclinicP,   kMonoclinicP,   kMonoclinicP,    // 31-35
    kOrthorhombicC, kMonoclinicC,   kOrthorhombicC, kMonoclinicC,   kOrthorhombicC,  // 36-40
    kMonoclinicC,   kOrthorhombicI, kMonoclinicC,   kTriclinicP,                     // 41-44
};

struct ClassLine {
  std::string_view system;
  char centring;
};

// clang-format off
constexpr std::array<ClassLine, kLatticeClasses> kClassLines = {{
    {"      Cubic ", 'F'},        {"      Rhombohedral ", 'R'}, {"      Cubic ", 'P'},
    {"      Cubic ", 'I'},        {"      Tetragonal ", 'I'},   {"      Orthorhombic ", 'I'},
    {"      Monoclinic ", 'C'},   {"      Tetragonal ", 'P'},   {"      Hexagonal ", 'P'},
    {"      Orthorhombic ", 'C'}, {"      Triclinic ", 'P'},    {"      Orthorhombic ", 'F'},
    {"      Orthorhombic ", 'P'}, {"      Monoclinic ", 'P'},
}};
// clang-format on

// The metric in double precision, with the tests of the reduced-form table.
// Every test is an equality within the tolerance t.
struct FormTests {
  double a, b, c, d, e, f, t;
  double ad, ae, af;  // |D|, |E|, |F|
  bool acute;         // type 1

  bool Near(double x) const { return std::fabs(x) <= t; }

  std::int32_t BranchI() const {  // A = B = C
    if (acute && Near(d - a / 2) && Near(e - a / 2) && Near(f - a / 2)) return 1;
    if (acute && Near(e - d) && Near(f - d)) return 2;
    if (ad + ae + af <= t) return 3;
    if (Near(d + a / 3) && Near(e + a / 3) && Near(f + a / 3)) return 5;
    if (Near(ad - ae) && Near(ad - af)) return 4;
    if (Near((a - af) / 2 + d) && Near((a - af) / 2 + e)) return 6;
    if (Near(d + ad) && Near((a - ad) / 2 + e) && Near((a - ad) / 2 + f)) return 7;
    if (Near(a - ad - ae + f)) return 8;
    return 0;
  }

  std::int32_t BranchII() const {  // A = B < C
    if (acute && Near(e - a / 2) && Near(d - a / 2) && Near(f - a / 2)) return 9;
    if (acute && Near(d - e)) return 10;
    if (ad + ae + af <= t) return 11;
    if (ad + ae <= t && Near(a / 2 + f)) return 12;
    if (ad + ae <= t && Near(f + af)) return 13;
    if (Near(a / 2 + d) && Near(a / 2 + e) && Near(f)) return 15;
    if (Near(a - 2 * ad + f) && Near(e + ad)) return 16;
    if (Near(e + ad) && Near(f + af)) return 14;
    if (Near(a - ad - ae + f) && Near(d + ad)) return 17;
    return 0;
  }

  std::int32_t BranchIII(bool eAndFVanish) const {  // A < B = C
    if (acute && Near(d - a / 4) && Near(e - a / 2) && Near(f - a / 2)) return 18;
    if (acute && Near(e - a / 2) && Near(f - a / 2)) return 19;
    if (acute && Near(ae - af)) return 20;
    if (ad + ae + af <= t) return 21;
    if (ae + af <= t && Near(b / 2 + d)) return 22;
    if (Near(d + ad) && eAndFVanish) return 23;
    if (Near((b - a / 3) / 2 + d) && Near(e + a / 3) && Near(f + a / 3)) return 24;
    if (Near(f + ae)) return 25;
    return 0;
  }

  std::int32_t BranchIV() const {  // A < B < C
    if (acute) {
      if (Near(d - a / 4) && Near(e - a / 2) && Near(f - a / 2)) return 26;
      if (Near(e - a / 2) && Near(f - a / 2)) return 27;
      if (Near(d - f / 2) && Near(e - a / 2)) return 28;
      if (Near(d - e / 2) && Near(f - a / 2)) return 29;
      if (Near(d - b / 2) && Near(e - f / 2)) return 30;
      return 31;
    }
    if (af > t) {
      if (Near(a / 2 + f) && ad + ae <= t) return 38;
      if (Near(f + af) && ad + ae <= t) return 34;
      if (Near(d + ad) && Near(a / 2 + f) && ae <= t) return 39;
      // D = -(B - |F|)/2 and E = -(A - |F|)/2: 2|D + E + F| = A + B and
      // |2D + F| = B, the conditions of the body-centred monoclinic form.
      if (Near((b - af) / 2 + d) && Near((a - af) / 2 + e)) return 43;
      // All three products non-positive: triclinic.
      if (Near(d + ad) && Near(e + ae) && Near(f + af)) return 44;
    }
    if (ad <= t && ae <= t) return 32;
    if (Near(b / 2 + d) && ae <= t) return 40;
    if (Near(d + ad) && ae <= t) return 35;
    if (Near(a / 2 + e) && ad <= t) return 36;
    if (Near(e + ae) && ad <= t) return 33;
    if (Near(b / 2 + d) && Near(a / 2 + e)) return 42;
    if (Near(b / 2 + d) && Near(e + ae)) return 41;
    if (Near(d + ad) && Near(a / 2 + e)) return 37;
    return 44;
  }
};

void SwapEdges(MetricTensor& g, std::size_t i, std::size_t j) {
  // Exchanging two edges exchanges their squared edges and the scalar
  // products each makes with the third edge; the product of the two is kept.
  std::swap(g.pair[i], g.pair[j]);
}

}  // namespace

LatticeCharacter ClassifyLattice(const MetricTensor& reduced, std::int32_t type, Real tolerance) {
  FormTests ft{};
  ft.a = reduced.A();
  ft.b = reduced.B();
  ft.c = reduced.C();
  ft.d = reduced.D();
  ft.e = reduced.E();
  ft.f = reduced.F();
  ft.t = tolerance;
  ft.ad = std::fabs(ft.d);
  ft.ae = std::fabs(ft.e);
  ft.af = std::fabs(ft.f);
  ft.acute = type == kAllAcute;
  // Form 23 asks for two exact right angles, as NormaliseMetric leaves them.
  const bool eAndFVanish = std::fabs(reduced.E()) + std::fabs(reduced.F()) == 0.0f;

  // The branch is chosen by the equalities among the squared edges; a
  // branch that finds no form hands over to the next one.
  int branch;
  if (ft.b - ft.a - ft.t <= 0) {
    branch = ft.c - ft.a - ft.t <= 0 ? 1 : 2;
  } else {
    branch = ft.c - ft.b - ft.t <= 0 ? 3 : 4;
  }
  std::int32_t form = 0;
  if (branch <= 1) form = ft.BranchI();
  if (form == 0 && branch <= 2) form = ft.BranchII();
  if (form == 0 && branch <= 3) form = ft.BranchIII(eAndFVanish);
  if (form == 0) form = ft.BranchIV();
  return {form, LatticeClassOfForm(form)};
}

std::int32_t LatticeClassOfForm(std::int32_t form) {
  assert(form >= 1 && form <= kReducedForms);
  return kClassOfForm[static_cast<std::size_t>(form - 1)];
}

const IntMatrix3& ConventionalMatrix(std::int32_t form) {
  assert(form >= 1 && form <= kReducedForms);
  return kConventionalMatrices[static_cast<std::size_t>(form - 1)];
}

std::string_view LatticeSystemText(std::int32_t latticeClass) {
  assert(latticeClass >= 1 && latticeClass <= kLatticeClasses);
  return kClassLines[static_cast<std::size_t>(latticeClass - 1)].system;
}

char LatticeCentring(std::int32_t latticeClass) {
  assert(latticeClass >= 1 && latticeClass <= kLatticeClasses);
  return kClassLines[static_cast<std::size_t>(latticeClass - 1)].centring;
}

void ResetCentredMonoclinic(std::int32_t form, MetricTensor& conventional) {
  if (form != 17 && form != 27 && form != 43) return;
  MetricTensor& g = conventional;
  // The monoclinic scalar product (the largest) to E: unique axis b.
  const Real ad = std::fabs(g.D()), ae = std::fabs(g.E()), af = std::fabs(g.F());
  if (ad > ae) {
    if (ad < af) {
      SwapEdges(g, 1, 2);
    } else if (ad > af) {
      SwapEdges(g, 0, 1);
    }
  } else if (ae < af) {
    SwapEdges(g, 1, 2);
  }
  // The longer of the two oblique edges to a.
  if (g.A() < g.C()) SwapEdges(g, 0, 2);
  // a' = +-a - c turns the body-centred cell into the C-centred one.
  const std::int32_t s = g.E() > 0 ? 1 : -1;
  const IntMatrix3 toC = {{{s, 0, -1}, {0, 1, 0}, {0, 0, 1}}};
  TransformMetric(g, g, toC);
}

ConventionalCell FindConventionalCell(const MetricTensor& reduced, std::int32_t type) {
  ConventionalCell cc;
  cc.character = ClassifyLattice(reduced, type, kReductionTolerance);
  const std::int32_t form = cc.character.form;
  const std::int32_t latticeClass = cc.character.latticeClass;
  TransformMetric(reduced, cc.metric, ConventionalMatrix(form));
  ResetCentredMonoclinic(form, cc.metric);
  cc.type = NormaliseMetric(cc.metric);

  // The printed setting: triclinic cells with their edges in the order
  // b, c, a of the reduced cell, monoclinic P cells reversed, primitive,
  // body-centred and all-face-centred orthorhombic cells cycled.
  if (latticeClass == kTriclinicP) {
    TransformMetric(cc.metric, cc.finalMetric, cc.type == kAllAcute ? kSettingS1 : kSettingS2);
  } else if (latticeClass == kMonoclinicP) {
    TransformMetric(cc.metric, cc.finalMetric, kSettingS3);
  } else if (latticeClass == kOrthorhombicI || latticeClass == kOrthorhombicF ||
             latticeClass == kOrthorhombicP) {
    TransformMetric(cc.metric, cc.finalMetric, kSettingS4);
  } else {
    cc.finalMetric = cc.metric;
    NormaliseMetric(cc.finalMetric);
  }
  MetricToCell(cc.finalMetric, cc.a, cc.b, cc.c, cc.alpha, cc.beta, cc.gamma, latticeClass);
  cc.volume = MetricVolume(cc.metric);
  return cc;
}

void WriteConventionalCell(Sink& longOut, Sink& condensed, const MetricTensor& reduced,
                           std::int32_t type, Real& a, Real& b, Real& c, Real& alpha, Real& beta,
                           Real& gamma) {
  const ConventionalCell cc = FindConventionalCell(reduced, type);
  // 6X, "Reduced form number =", I3, " Int.TAB.1,Sect. 5.1", /
  WriteBoth(condensed, longOut,
            Rec()
                .X(6)
                .T("Reduced form number =")
                .I(cc.character.form, 3)
                .T(" Int.TAB.1,Sect. 5.1")
                .Slash());
  a = cc.a;
  b = cc.b;
  c = cc.c;
  alpha = cc.alpha;
  beta = cc.beta;
  gamma = cc.gamma;
  // 6X, " *** Conventional cell  (Metric symmetry) *** "
  WriteBoth(condensed, longOut, Rec().X(6).T(" *** Conventional cell  (Metric symmetry) *** "));
  // system text, A
  const char centring[2] = {LatticeCentring(cc.character.latticeClass), '\0'};
  const Rec classLine = Rec().T(LatticeSystemText(cc.character.latticeClass)).A(centring);
  // The primitive orthorhombic class line is kept out of the long output file.
  if (cc.character.latticeClass == kOrthorhombicP) {
    condensed.Write(classLine);
  } else {
    WriteBoth(condensed, longOut, classLine);
  }
  WriteBoth(condensed, longOut, CellLines(a, b, c, alpha, beta, gamma));
  // 5X, " Volume of the conventional cell=", F10.2, " A3"
  WriteBoth(condensed, longOut,
            Rec().X(5).T(" Volume of the conventional cell=").F(cc.volume, 10, 2).T(" A3"));
}

}  // namespace dolva
