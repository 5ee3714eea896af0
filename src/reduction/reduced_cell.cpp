// Reduction of a primitive cell through its metric: a search over small
// integer transformations for a cell that meets the reduction conditions,
// then the boundary conditions of the reduced-form table (International
// Tables Vol. I, Sect. 5.1), and the conventional cell of the result.
#include "reduction/reduced_cell.h"

#include <cmath>
#include <utility>

#include "reduction/conventional_cell.h"
#include "reduction/metric.h"
#include "reduction/report_lines.h"

namespace dolva {

namespace {

// The symmetric metric matrix G, with G12 = F, G13 = E, G23 = D.
struct MetricMatrix {
  double g[3][3];
};

MetricMatrix ToMatrix(const MetricTensor& m) {
  const double a = m.A(), b = m.B(), c = m.C(), d = m.D(), e = m.E(), f = m.F();
  return {{{a, f, e}, {f, b, d}, {e, d, c}}};
}

// Scalar product of new edges r and s: sum of m_ri m_sj G_ij.
double RowProduct(const MetricMatrix& g, const std::array<std::int32_t, 3>& r,
                  const std::array<std::int32_t, 3>& s) {
  double sum = 0;
  for (int i = 0; i < 3; ++i) {
    if (r[static_cast<std::size_t>(i)] == 0) continue;
    double inner = 0;
    for (int j = 0; j < 3; ++j) inner += s[static_cast<std::size_t>(j)] * g.g[i][j];
    sum += r[static_cast<std::size_t>(i)] * inner;
  }
  return sum;
}

// Zero for a scalar product that vanishes, else -|x| (no negative zero).
Real NegativeMagnitude(Real x) { return x == 0.0f ? 0.0f : -std::fabs(x); }

// One angle of a cell from its cosine: exactly 90 degrees when the cosine is
// negligible, else from the arctangent, on the obtuse side for a negative
// cosine.
Real AngleFromCosine(double cosine) {
  if (std::fabs(cosine) < 0.0001) return 90.0f;
  const double sine2 = 1.0 - cosine * cosine;
  // A cosine of magnitude 1 or more belongs to a degenerate metric: the
  // edges are parallel.
  if (sine2 <= 0) return cosine > 0 ? 0.0f : 180.0f;
  const double ratio = std::sqrt(sine2) / cosine;
  double angle = std::atan(ratio) * kRadiansToDegrees;
  if (ratio < 0) angle += 180.0;
  return static_cast<Real>(angle);
}

// The cosine of the angle between two edges from their scalar product.  An
// edge of length zero has no direction: its products count as right angles.
double CosineOf(double product, double edge2a, double edge2b) {
  const double denominator =
      std::sqrt(edge2a > 0 ? edge2a : 0.0) * std::sqrt(edge2b > 0 ? edge2b : 0.0);
  return denominator > 0 ? product / denominator : 0.0;
}

}  // namespace

MetricTensor CellToMetric(Real a, Real b, Real c, Real alpha, Real beta, Real gamma) {
  const double da = a, db = b, dc = c;
  MetricTensor m;
  m.A() = static_cast<Real>(da * da);
  m.B() = static_cast<Real>(db * db);
  m.C() = static_cast<Real>(dc * dc);
  m.D() = static_cast<Real>(db * dc * std::cos(static_cast<double>(alpha) * kDegreesToRadians));
  m.E() = static_cast<Real>(da * dc * std::cos(static_cast<double>(beta) * kDegreesToRadians));
  m.F() = static_cast<Real>(da * db * std::cos(static_cast<double>(gamma) * kDegreesToRadians));
  return m;
}

void TransformMetric(const MetricTensor& in, MetricTensor& out, const IntMatrix3& m) {
  const MetricMatrix g = ToMatrix(in);
  MetricTensor t;
  t.A() = static_cast<Real>(RowProduct(g, m[0], m[0]));
  t.B() = static_cast<Real>(RowProduct(g, m[1], m[1]));
  t.C() = static_cast<Real>(RowProduct(g, m[2], m[2]));
  t.D() = static_cast<Real>(RowProduct(g, m[1], m[2]));
  t.E() = static_cast<Real>(RowProduct(g, m[0], m[2]));
  t.F() = static_cast<Real>(RowProduct(g, m[0], m[1]));
  out = t;
}

std::int32_t NormaliseMetric(MetricTensor& g) {
  // A scalar product whose angle is within 0.0001 of a right angle, or whose
  // value is below 0.001, is taken as exactly zero.
  const double edge2[3] = {g.A(), g.B(), g.C()};
  for (int k = 0; k < 3; ++k) {
    Real& x = g.pair[static_cast<std::size_t>(k)].product;
    // Product k joins the two edges other than edge k.
    const double cosine = CosineOf(x, edge2[(k + 1) % 3], edge2[(k + 2) % 3]);
    if (std::fabs(cosine) <= 0.0001) x = 0.0001f;
  }
  for (MetricPair& p : g.pair) {
    if (std::fabs(p.product) < 0.001f) p.product = 0.0f;
  }
  if (g.D() == 0.0f || g.E() == 0.0f || g.F() == 0.0f) {
    for (MetricPair& p : g.pair) p.product = NegativeMagnitude(p.product);
    return kNoneAcute;
  }
  const int s1 = g.D() < 0 ? -1 : 1;
  const int s2 = g.E() < 0 ? -1 : 1;
  const int s3 = g.F() < 0 ? -1 : 1;
  if (s1 == s2 && s2 == s3) return g.D() > 0 ? kAllAcute : kNoneAcute;
  // Two products of one sign and one of the other: reversing one edge turns
  // the signs of two products, so all can be brought to the sign of their
  // product s1*s2*s3 without changing the lattice.
  if (s1 * s2 * s3 == 1) {
    for (MetricPair& p : g.pair) p.product = std::fabs(p.product);
    return kAllAcute;
  }
  for (MetricPair& p : g.pair) p.product = NegativeMagnitude(p.product);
  return kNoneAcute;
}

void SortMetric(MetricTensor& g) {
  for (std::size_t i = 1; i < 3; ++i) {
    for (std::size_t j = i; j > 0 && g.pair[j - 1].edge2 > g.pair[j].edge2; --j) {
      std::swap(g.pair[j - 1], g.pair[j]);
    }
  }
}

bool IsReducedMetric(const MetricTensor& g, Real tolerance, std::int32_t type) {
  const double t = tolerance;
  const double a = g.A(), b = g.B();
  const double d = std::fabs(g.D()), e = std::fabs(g.E()), f = std::fabs(g.F());
  if (d - b / 2 - t > 0) return false;
  if (e - a / 2 - t > 0) return false;
  if (f - a / 2 - t > 0) return false;
  if (type == kNoneAcute && d + e + f - t - (a + b) / 2 > 0) return false;
  return true;
}

void ApplyBoundaryConditions(MetricTensor& g, Real tolerance, std::int32_t& type) {
  const double t = tolerance;
  // Each rule moves the metric off a boundary of the reduced region for
  // good; the bound only guards against a rounding cycle.
  for (int pass = 0; pass < 100; ++pass) {
    const double a = g.A(), b = g.B(), c = g.C();
    const double d = g.D(), e = g.E(), f = g.F();
    const double ad = std::fabs(d), ae = std::fabs(e), af = std::fabs(f);
    if (std::fabs(a - b) <= t && ad - t - ae > 0) {
      std::swap(g.D(), g.E());
    } else if (std::fabs(b - c) <= t && ae - t - af > 0) {
      std::swap(g.E(), g.F());
    } else if (type == kAllAcute) {
      if (std::fabs(ad - b / 2) <= t && af - t - 2 * ae > 0) {
        g.E() = static_cast<Real>(f - e);
      } else if (std::fabs(ae - a / 2) <= t && af - t - 2 * ad > 0) {
        g.D() = static_cast<Real>(f - d);
      } else if (std::fabs(af - a / 2) <= t && ae - t - 2 * ad > 0) {
        g.D() = static_cast<Real>(e - d);
      } else {
        return;
      }
    } else {
      if (std::fabs(ad - b / 2) <= t && af - t > 0) {
        g.D() = static_cast<Real>(ad);
        g.E() = static_cast<Real>(ae + af);
        g.F() = static_cast<Real>(af);
        type = kAllAcute;
      } else if (std::fabs(ae - a / 2) <= t && af - t > 0) {
        g.D() = static_cast<Real>(ad + af);
        g.E() = static_cast<Real>(ae);
        g.F() = static_cast<Real>(af);
        type = kAllAcute;
      } else if (std::fabs(af - a / 2) <= t && ae - t > 0) {
        g.D() = static_cast<Real>(ad + ae);
        g.E() = static_cast<Real>(ae);
        g.F() = static_cast<Real>(af);
        type = kAllAcute;
      } else if (std::fabs(ad + ae + af - (a + b) / 2) <= t && a - t - 2 * ae - af > 0) {
        g.D() = static_cast<Real>(af + ad - b);
        g.E() = static_cast<Real>(af + ae - a);
      } else {
        return;
      }
    }
  }
}

void MetricToCell(const MetricTensor& g, Real& a, Real& b, Real& c, Real& alpha, Real& beta,
                  Real& gamma, std::int32_t latticeClass) {
  a = static_cast<Real>(std::sqrt(g.A() > 0 ? static_cast<double>(g.A()) : 0.0));
  b = static_cast<Real>(std::sqrt(g.B() > 0 ? static_cast<double>(g.B()) : 0.0));
  c = static_cast<Real>(std::sqrt(g.C() > 0 ? static_cast<double>(g.C()) : 0.0));
  const double da = a, db = b, dc = c;
  const double bc = db * dc, ac = da * dc, ab = da * db;
  alpha = AngleFromCosine(bc > 0 ? static_cast<double>(g.D()) / bc : 0.0);
  beta = AngleFromCosine(ac > 0 ? static_cast<double>(g.E()) / ac : 0.0);
  gamma = AngleFromCosine(ab > 0 ? static_cast<double>(g.F()) / ab : 0.0);

  if (latticeClass == kHexagonalP) {
    // The 120-degree angle goes to gamma.
    if (alpha == 90.0f && beta == 90.0f) return;
    if (alpha == 90.0f) {
      std::swap(beta, gamma);
      std::swap(b, c);
    } else {
      std::swap(alpha, gamma);
      std::swap(a, c);
    }
  } else if (latticeClass == kMonoclinicC || latticeClass == kMonoclinicP) {
    // The monoclinic angle goes to beta (unique axis b).
    if (alpha != 90.0f && beta == 90.0f && gamma == 90.0f) {
      std::swap(alpha, beta);
      std::swap(a, b);
    } else if (alpha == 90.0f && beta == 90.0f && gamma != 90.0f) {
      std::swap(beta, gamma);
      std::swap(b, c);
    }
  }
}

Real MetricVolume(const MetricTensor& g) {
  const double a = g.A(), b = g.B(), c = g.C(), d = g.D(), e = g.E(), f = g.F();
  const double p = a * b * c;
  double det;
  if (p > 0) {
    det = p * (1.0 - (a * d * d + b * e * e + c * f * f) / p + 2.0 * d * e * f / p);
  } else {
    det = p + 2.0 * d * e * f - a * d * d - b * e * e - c * f * f;
  }
  // A negative determinant belongs to no real cell.
  return det > 0 ? static_cast<Real>(std::sqrt(det)) : 0.0f;
}

bool SweepForReducedMetric(const MetricTensor& in, MetricTensor& out, Real tolerance,
                           std::int32_t& type) {
  static constexpr std::int32_t kDiagonal[3] = {1, 2, -2};
  static constexpr std::int32_t kOffDiagonal[7] = {0, 1, -1, 2, -2, 3, -3};
  IntMatrix3 m{};
  MetricTensor trial;
  for (std::int32_t d1 : kDiagonal) {
    m[0][0] = d1;
    for (std::int32_t d2 : kDiagonal) {
      m[1][1] = d2;
      for (std::int32_t d3 : kDiagonal) {
        m[2][2] = d3;
        for (std::int32_t m12 : kOffDiagonal) {
          m[0][1] = m12;
          for (std::int32_t m13 : kOffDiagonal) {
            m[0][2] = m13;
            for (std::int32_t m21 : kOffDiagonal) {
              m[1][0] = m21;
              for (std::int32_t m23 : kOffDiagonal) {
                m[1][2] = m23;
                for (std::int32_t m31 : kOffDiagonal) {
                  m[2][0] = m31;
                  // Cofactors of the first row that do not depend on m32.
                  const std::int32_t c13Part = m21 * d3 - m23 * m31;
                  for (std::int32_t m32 : kOffDiagonal) {
                    const std::int32_t det =
                        d1 * (d2 * d3 - m23 * m32) - m12 * c13Part + m13 * (m21 * m32 - d2 * m31);
                    if (det != 1 && det != -1) continue;
                    m[2][1] = m32;
                    TransformMetric(in, trial, m);
                    const std::int32_t trialType = NormaliseMetric(trial);
                    SortMetric(trial);
                    if (IsReducedMetric(trial, tolerance, trialType)) {
                      out = trial;
                      type = trialType;
                      return true;
                    }
                  }
                }
              }
            }
          }
        }
      }
    }
  }
  return false;
}

std::int32_t FindReducedMetric(const MetricTensor& in, MetricTensor& out, Real tolerance,
                               std::int32_t& type, Sink& longOut) {
  MetricTensor current = in;
  for (int sweep = 0;; ++sweep) {
    if (SweepForReducedMetric(current, out, tolerance, type)) return 1;
    if (sweep == kMaxSpaceDiagonalSweeps) break;
    // Space-diagonal step: replace the longest edge c by a + b + c.
    MetricTensor s = current;
    SortMetric(s);
    const double a = s.A(), b = s.B(), c = s.C(), d = s.D(), e = s.E(), f = s.F();
    current.A() = s.A();
    current.B() = s.B();
    current.F() = s.F();
    current.C() = static_cast<Real>(a + b + c + 2.0 * (d + e + f));
    current.D() = static_cast<Real>(f + b + d);
    current.E() = static_cast<Real>(a + f + e);
    longOut.Write(Free(" SPACE DIAGONAL TEST "));
  }
  // No reduced cell within reach: go on with the lattice as given.
  out = in;
  type = NormaliseMetric(out);
  return 0;
}

ReducedMetric ReduceMetric(const MetricTensor& input, Real tolerance, Sink& longOut) {
  ReducedMetric r;
  r.status = FindReducedMetric(input, r.metric, tolerance, r.type, longOut);
  if (r.status == 1) ApplyBoundaryConditions(r.metric, tolerance, r.type);
  r.type = NormaliseMetric(r.metric);
  SortMetric(r.metric);
  ApplyBoundaryConditions(r.metric, tolerance, r.type);
  return r;
}

void ReduceCell(Sink& longOut, Sink& condensed, Real& a, Real& b, Real& c, Real& alpha, Real& beta,
                Real& gamma) {
  const Real tolerance = kReductionTolerance;
  WriteBoth(condensed, longOut, Rec().T(" The following unit cell reduction is ONLY valid if,"));
  WriteBoth(condensed, longOut, Rec().T(" and ONLY IF the unit cell found is PRIMITIVE."));
  WriteBoth(condensed, longOut, Rec().T(" If the unit cell found is not primitive, you have to"));
  WriteBoth(condensed, longOut, Rec().T(" convert the cell to a primitive one and run a cell "));
  WriteBoth(condensed, longOut, Rec().T(" reduction program separately. "));
  // /, 6X, " *** Input cell *** "
  WriteBoth(condensed, longOut, Rec().Slash().X(6).T(" *** Input cell *** "));
  // 5X, " A=", F9.5, " B=", F9.5, " C=", F9.5, /,
  // 5X, " ALFA=", F7.3, " BETA=", F7.3, " GAMMA=", F7.3, /, 5X, " TOLERANCE=", F6.4, /
  Rec input;
  input.X(5).T(" A=").F(a, 9, 5).T(" B=").F(b, 9, 5).T(" C=").F(c, 9, 5).Slash();
  input.X(5).T(" ALFA=").F(alpha, 7, 3).T(" BETA=").F(beta, 7, 3).T(" GAMMA=").F(gamma, 7, 3);
  input.Slash().X(5).T(" TOLERANCE=").F(tolerance, 6, 4).Slash();
  WriteBoth(condensed, longOut, input);

  MetricTensor inputMetric = CellToMetric(a, b, c, alpha, beta, gamma);
  NormaliseMetric(inputMetric);
  // 5X, " Volume of input cell=", F10.2, " A3", /
  WriteBoth(
      condensed, longOut,
      Rec().X(5).T(" Volume of input cell=").F(MetricVolume(inputMetric), 10, 2).T(" A3").Slash());

  const ReducedMetric r = ReduceMetric(inputMetric, tolerance, longOut);
  if (r.status == 0) {
    // 6X, ".... WARNING Impossible data....."
    WriteBoth(condensed, longOut, Rec().X(6).T(".... WARNING Impossible data....."));
  }
  const MetricTensor& reduced = r.metric;
  MetricToCell(reduced, a, b, c, alpha, beta, gamma, 0);
  // 6X, " *** Reduced cell *** "
  WriteBoth(condensed, longOut, Rec().X(6).T(" *** Reduced cell *** "));
  WriteBoth(condensed, longOut, CellLines(a, b, c, alpha, beta, gamma));
  // 5X, " Volume of the reduced cell=", F10.2, " A3", /
  WriteBoth(condensed, longOut,
            Rec()
                .X(5)
                .T(" Volume of the reduced cell=")
                .F(MetricVolume(reduced), 10, 2)
                .T(" A3")
                .Slash());

  WriteConventionalCell(longOut, condensed, reduced, r.type, a, b, c, alpha, beta, gamma);
}

}  // namespace dolva
