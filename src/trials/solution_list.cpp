// The trial solution list: the best few trial forms of the current stage,
// best first (most test lines indexed, then the smaller cell), without
// duplicates.
#include "trials/solution_list.h"

#include <algorithm>
#include <cmath>

namespace dolva {
namespace {

constexpr Real kCoefficientTolerance = 0.00005f;
constexpr Real kVolumeTolerance = 0.05f;

// The fields of one new entry and how the list compares it.
struct Candidate {
  Array1<Real, 7> field;
  int usedFields = 0;      // fields 1..usedFields are written into the slot
  int comparedFields = 3;  // coefficient fields of the duplicate test
  int sizeField = 0;       // field holding the size measure
  bool byVolume = false;   // true: smaller V = smaller cell; else larger P
  int capacity = kTrialListCapacity;
};

bool IsDuplicate(const TrialSolutionList& list, const Candidate& c) {
  for (std::int32_t j = 1; j <= list.count; ++j) {
    const auto& e = list.entry[j];
    bool same = true;
    for (int f = 1; f <= c.comparedFields && same; ++f) {
      same = std::fabs(e[f] - c.field[f]) < kCoefficientTolerance;
    }
    if (same && c.byVolume) same = std::fabs(e[7] - c.field[7]) < kVolumeTolerance;
    if (same) return true;
  }
  return false;
}

void Place(TrialSolutionList& list, std::int32_t slot, std::int32_t k, const Candidate& c) {
  auto& e = list.entry[slot];
  for (int f = 1; f <= c.usedFields; ++f) e[f] = c.field[f];
  if (c.byVolume) e[7] = c.field[7];
  list.indexedCount[slot] = k;
}

void Store(TrialSolutionList& list, std::int32_t k, const Candidate& c) {
  const std::int32_t capacity = c.capacity;
  list.count = std::clamp(list.count, 0, capacity);
  if (list.count == 0) {
    Place(list, 1, k, c);
    list.count = 1;
    return;
  }
  if (IsDuplicate(list, c)) return;

  const Real size = c.field[c.sizeField];
  std::int32_t slot = 0;
  for (std::int32_t j = 1; j <= list.count && slot == 0; ++j) {
    const std::int32_t kj = list.indexedCount[j];
    const Real sj = list.entry[j][c.sizeField];
    const bool smallerCell = c.byVolume ? sj > size : sj < size;
    if (kj < k || (kj == k && smallerCell)) slot = j;
  }
  if (slot == 0) {
    if (list.count < capacity) {
      ++list.count;
      Place(list, list.count, k, c);
    }
    return;
  }
  // Move the entries from the slot on one place down; at capacity the last
  // one falls off.
  const std::int32_t last = std::min(list.count, capacity - 1);
  for (std::int32_t j = last; j >= slot; --j) {
    list.entry[j + 1] = list.entry[j];
    list.indexedCount[j + 1] = list.indexedCount[j];
  }
  if (list.count < capacity) ++list.count;
  Place(list, slot, k, c);
}

}  // namespace

void StoreTrialSolution(TrialSolutionList& list, std::int32_t k, std::int32_t crystalSystem, Real a,
                        Real b, Real c) {
  Candidate e;
  e.usedFields = 4;
  e.sizeField = 4;
  if (crystalSystem == kCubic) {
    e.field[1] = e.field[2] = e.field[3] = a;
    e.field[4] = a * a * a;
  } else if (crystalSystem == kTetragonal || crystalSystem == kHexagonal) {
    e.field[1] = a;
    e.field[2] = b;  // C, the l^2 coefficient
    e.field[3] = a;
    e.field[4] = a * b * a;
  } else {
    std::array<Real, 3> s = {a, b, c};
    std::sort(s.begin(), s.end(), [](Real x, Real y) { return x > y; });
    e.field[1] = s[0];
    e.field[2] = s[1];
    e.field[3] = s[2];
    e.field[4] = a * b * c;
  }
  Store(list, k, e);
}

void StoreMonoclinicSolution(TrialSolutionList& list, std::int32_t k, Real d, Real a, Real b,
                             Real c) {
  Candidate e;
  e.usedFields = 5;
  e.comparedFields = 4;
  e.sizeField = 5;
  e.field[1] = std::max(a, c);
  e.field[2] = b;
  e.field[3] = std::min(a, c);
  e.field[4] = d;
  // lambda^6/(64 V^2) of the monoclinic cell
  e.field[5] = (1.0f - d * d / (4.0f * a * c)) * b * a * c;
  Store(list, k, e);
}

void StoreTriclinicSolution(TrialSolutionList& list, Real v, Real a11, Real a22, Real a33, Real a12,
                            Real a13, Real a23, std::int32_t k) {
  // The axes are relabelled so that the diagonal terms descend; the cross
  // terms follow the relabelling (equal diagonal terms keep their order).
  const std::array<Real, 3> diag = {a11, a22, a33};
  const Real cross[3][3] = {{0, a12, a13}, {a12, 0, a23}, {a13, a23, 0}};
  std::array<int, 3> axis = {0, 1, 2};
  std::stable_sort(axis.begin(), axis.end(), [&](int x, int y) {
    return diag[static_cast<std::size_t>(x)] > diag[static_cast<std::size_t>(y)];
  });
  const auto i = static_cast<std::size_t>(axis[0]), j = static_cast<std::size_t>(axis[1]),
             m = static_cast<std::size_t>(axis[2]);
  Candidate e;
  e.usedFields = 6;
  e.sizeField = 7;
  e.byVolume = true;
  e.capacity = kTriclinicListCapacity;
  e.field[1] = diag[i];
  e.field[2] = diag[j];
  e.field[3] = diag[m];
  e.field[4] = cross[i][j];
  e.field[5] = cross[i][m];
  e.field[6] = cross[j][m];
  e.field[7] = v;
  Store(list, k, e);
}

}  // namespace dolva
