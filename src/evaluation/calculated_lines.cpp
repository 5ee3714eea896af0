#include "evaluation/calculated_lines.h"

#include <cmath>
#include <cstdlib>

namespace dolva {
namespace {

// Largest index whose term fits below q (the h rule), or the first index
// whose term passes q (the l rule, asFirstBeyond).
std::int32_t IndexLimit(Real q, Real coefficient, bool asFirstBeyond) {
  // A non-positive coefficient puts every index below q: no usable walk.
  if (!(coefficient > 0.0f)) return 0;
  std::int32_t n = 1;
  while (n <= kMaxMillerIndex && q - static_cast<Real>(n * n) * coefficient >= 0.0f) ++n;
  if (n > kMaxMillerIndex) return kMaxMillerIndex;
  return asFirstBeyond ? n : n - 1;
}

}  // namespace

PassRange MakePassRange(const ObservedPattern& obs, const ControlParameters& par) {
  PassRange r;
  const std::int32_t n = obs.lineCount;
  if (n >= 1 && n <= kMaxObservedLines) {
    r.qLast = obs.sin2Theta[n];
    r.qMax = r.qLast + 2.0f * par.D2;
  }
  r.q20 = n >= 20 ? obs.sin2Theta[20] : 0.0f;
  r.q30 = n >= 30 ? obs.sin2Theta[30] : 0.0f;
  return r;
}

IndexLimits ComputeIndexLimits(const Array1<Real, 6>& p, std::int32_t system, Real qMax) {
  IndexLimits lim;
  lim.hMax = IndexLimit(qMax, p[1], false);
  switch (system) {
    case kCubic:
      lim.kMax = lim.lMax = lim.hMax;
      break;
    case kTetragonal:
    case kHexagonal:
      lim.kMax = lim.hMax;
      lim.lMax = IndexLimit(qMax, p[2], true);
      break;
    default:
      lim.kMax = IndexLimit(qMax, p[2], false);
      lim.lMax = IndexLimit(qMax, p[3], true);
      break;
  }
  return lim;
}

Real CalculatedQ(const Array1<Real, 6>& p, std::int32_t system, std::int32_t h, std::int32_t k,
                 std::int32_t l) {
  switch (system) {
    case kCubic:
      return p[1] * static_cast<Real>(h * h + k * k + l * l);
    case kTetragonal:
      return p[1] * static_cast<Real>(h * h + k * k) + p[2] * static_cast<Real>(l * l);
    case kHexagonal:
      return p[1] * static_cast<Real>(h * h + h * k + k * k) + p[2] * static_cast<Real>(l * l);
    case kOrthorhombic:
      return p[1] * static_cast<Real>(h * h) + p[2] * static_cast<Real>(k * k) +
             p[3] * static_cast<Real>(l * l);
    case kMonoclinic:
      return p[1] * static_cast<Real>(h * h) + p[2] * static_cast<Real>(k * k) +
             p[3] * static_cast<Real>(l * l) + p[4] * static_cast<Real>(h * l);
    case kTriclinic:
      return p[1] * static_cast<Real>(h * h) + p[2] * static_cast<Real>(k * k) +
             p[3] * static_cast<Real>(l * l) + p[4] * static_cast<Real>(h * l) +
             p[5] * static_cast<Real>(h * k) + p[6] * static_cast<Real>(k * l);
    default:
      return 0.0f;
  }
}

std::int32_t NextReflection(std::int32_t system, const IndexLimits& limits,
                            const Array1<Real, 6>& p, std::int32_t& h, std::int32_t& k,
                            std::int32_t& l, Real& q) {
  const std::int32_t hMax = limits.hMax, kMax = limits.kMax, lMax = limits.lMax;
  switch (system) {
    case kCubic:
      // hMax >= h >= k >= l >= 0
      if (h < hMax) {
        ++h;
      } else if (k < kMax) {
        ++k;
        h = k;
      } else if (l < lMax) {
        ++l;
        h = k = l;
      } else {
        return 0;
      }
      break;
    case kTetragonal:
    case kHexagonal:
      // h >= k >= 0, 0 <= l <= lMax
      if (h < hMax) {
        ++h;
      } else if (k < kMax) {
        ++k;
        h = k;
      } else if (l < lMax) {
        ++l;
        h = k = 0;
      } else {
        return 0;
      }
      break;
    case kOrthorhombic:
      if (h < hMax) {
        ++h;
      } else if (k < kMax) {
        ++k;
        h = 0;
      } else if (l < lMax) {
        ++l;
        h = k = 0;
      } else {
        return 0;
      }
      break;
    case kMonoclinic:
      // h runs 0, 1, -1, 2, -2, ...; negative h only with l > 0.
      if (h > 0 && h * l > 0) {
        h = -h;
      } else if (std::abs(h) < hMax) {
        h = std::abs(h) + 1;
      } else if (k < kMax) {
        ++k;
        h = 0;
      } else if (l < lMax) {
        ++l;
        h = k = 0;
      } else {
        return 0;
      }
      break;
    case kTriclinic:
      // One reflection of each Friedel pair: l >= 0; k >= 0 when l = 0;
      // h > 0 when k = l = 0.
      if (h > 0 && !(k == 0 && l == 0)) {
        h = -h;
      } else if (std::abs(h) < hMax) {
        h = std::abs(h) + 1;
      } else if (k > 0 && l > 0) {
        h = 0;
        k = -k;
      } else if (std::abs(k) < kMax) {
        h = 0;
        k = std::abs(k) + 1;
      } else if (l < lMax) {
        ++l;
        h = k = 0;
      } else {
        return 0;
      }
      break;
    default:
      return 0;
  }
  q = CalculatedQ(p, system, h, k, l);
  return 1;
}

std::int32_t FindObservedMatch(Real qCalc, const ObservedPattern& obs, const ControlParameters& par,
                               Real& qObs) {
  const Real tolerance = qCalc >= par.SSQTL ? par.D2 : par.D1;
  for (int i = 1; i <= obs.lineCount && i <= kMaxObservedLines; ++i) {
    if (std::fabs(qCalc - obs.sin2Theta[i]) <= tolerance) {
      qObs = obs.sin2Theta[i];
      return 1;
    }
  }
  return 0;
}

bool EquivalentReflections(std::int32_t system, std::int32_t h1, std::int32_t k1, std::int32_t l1,
                           std::int32_t h2, std::int32_t k2, std::int32_t l2) {
  const bool squaresEqual = h1 * h1 == h2 * h2 && k1 * k1 == k2 * k2 && l1 * l1 == l2 * l2;
  switch (system) {
    case kCubic:
      return h1 * h1 + k1 * k1 + l1 * l1 == h2 * h2 + k2 * k2 + l2 * l2;
    case kTetragonal:
      return h1 * h1 + k1 * k1 == h2 * h2 + k2 * k2 && l1 * l1 == l2 * l2;
    case kHexagonal:
      return h1 * h1 + h1 * k1 + k1 * k1 == h2 * h2 + h2 * k2 + k2 * k2 && l1 * l1 == l2 * l2;
    case kOrthorhombic:
      return squaresEqual;
    case kMonoclinic:
      return h1 * l1 == h2 * l2 && squaresEqual;
    case kTriclinic:
      return h1 * k1 == h2 * k2 && k1 * l1 == k2 * l2 && h1 * l1 == h2 * l2 && squaresEqual;
    default:
      return false;
  }
}

std::int32_t InsertLine(LineTable& table, std::int32_t system, Real q, std::int32_t h,
                        std::int32_t k, std::int32_t l) {
  for (int i = 1; i <= table.count; ++i) {
    LineEntry& e = table.entry[i];
    if (e.q == q) {
      if (!EquivalentReflections(system, e.h, e.k, e.l, h, k, l)) e.useFlag = 0;
      return 0;
    }
  }
  if (table.count >= kMaxTableLines) return 0;
  ++table.count;
  LineEntry& e = table.entry[table.count];
  e.q = q;
  e.h = h;
  e.k = k;
  e.l = l;
  e.useFlag = 1;
  return 1;
}

bool IsCoincidentLine(const LineTable& table, std::int32_t system, Real q, std::int32_t h,
                      std::int32_t k, std::int32_t l) {
  for (int i = 1; i <= table.count; ++i) {
    const LineEntry& e = table.entry[i];
    if (e.q == q) return EquivalentReflections(system, e.h, e.k, e.l, h, k, l);
  }
  return false;
}

void RunLinePass(PassMode mode, const Array1<Real, 6>& p, std::int32_t system,
                 const IndexLimits& limits, const PassRange& range, const ObservedPattern& obs,
                 const ControlParameters& par, LineTable& table, LineCounts& counts) {
  table.count = 0;
  counts = LineCounts{};
  std::int32_t h = 0, k = 0, l = 0;
  Real qCalc = 0.0f;
  while (NextReflection(system, limits, p, h, k, l, qCalc) != 0) {
    if (qCalc > range.qMax) continue;
    Real qObs = 0.0f;
    const std::int32_t matched = FindObservedMatch(qCalc, obs, par, qObs);
    if (qCalc <= range.qLast && !IsCoincidentLine(table, system, qCalc, h, k, l)) {
      ++counts.calcCountAll;
      if (qCalc <= range.q30) ++counts.calcCount30;
      if (qCalc <= range.q20) ++counts.calcCount20;
    }
    if (matched == 0) continue;
    const Real stored = mode == PassMode::kRefinement ? qObs : qCalc;
    if (InsertLine(table, system, stored, h, k, l) != 0 && table.count >= kMaxTableLines) return;
  }
}

}  // namespace dolva
