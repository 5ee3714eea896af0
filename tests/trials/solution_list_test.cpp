#include "trials/solution_list.h"

#include <gtest/gtest.h>

namespace dolva {
namespace {

std::vector<std::int32_t> Ks(const TrialSolutionList& list) {
  std::vector<std::int32_t> ks;
  for (std::int32_t j = 1; j <= list.count; ++j) ks.push_back(list.indexedCount[j]);
  return ks;
}

std::vector<Real> Field(const TrialSolutionList& list, int f) {
  std::vector<Real> v;
  for (std::int32_t j = 1; j <= list.count; ++j) v.push_back(list.entry[j][f]);
  return v;
}

TEST(SolutionList, EntriesByFamily) {
  TrialSolutionList list;
  StoreTrialSolution(list, 9, kCubic, 0.02f, 0, 0);
  EXPECT_EQ(list.count, 1);
  EXPECT_FLOAT_EQ(list.entry[1][1], 0.02f);
  EXPECT_FLOAT_EQ(list.entry[1][2], 0.02f);
  EXPECT_FLOAT_EQ(list.entry[1][3], 0.02f);
  EXPECT_FLOAT_EQ(list.entry[1][4], 0.02f * 0.02f * 0.02f);

  list = {};
  StoreTrialSolution(list, 9, kHexagonal, 0.02f, 0.03f, 0);
  EXPECT_FLOAT_EQ(list.entry[1][1], 0.02f);
  EXPECT_FLOAT_EQ(list.entry[1][2], 0.03f);  // C, the l^2 coefficient
  EXPECT_FLOAT_EQ(list.entry[1][3], 0.02f);
  EXPECT_FLOAT_EQ(list.entry[1][4], 0.02f * 0.03f * 0.02f);

  list = {};
  StoreTrialSolution(list, 9, kOrthorhombic, 0.02f, 0.04f, 0.03f);
  EXPECT_EQ(Field(list, 1)[0], 0.04f);
  EXPECT_EQ(Field(list, 2)[0], 0.03f);
  EXPECT_EQ(Field(list, 3)[0], 0.02f);

  list = {};
  StoreMonoclinicSolution(list, 9, 0.005f, 0.02f, 0.03f, 0.04f);
  EXPECT_EQ(list.entry[1][1], 0.04f);  // larger of A and C
  EXPECT_EQ(list.entry[1][2], 0.03f);
  EXPECT_EQ(list.entry[1][3], 0.02f);
  EXPECT_EQ(list.entry[1][4], 0.005f);
  EXPECT_NEAR(list.entry[1][5], (1 - 0.005 * 0.005 / (4 * 0.02 * 0.04)) * 0.03 * 0.02 * 0.04,
              1e-10);
}

TEST(SolutionList, TriclinicAxesAreRelabelledWithTheirCrossTerms) {
  TrialSolutionList list;
  // Diagonal (A11, A22, A33) = (0.01, 0.03, 0.02) becomes (A22, A33, A11):
  // the cross terms become (A23, A12, A13).
  StoreTriclinicSolution(list, 500.0f, 0.01f, 0.03f, 0.02f, 0.001f, 0.002f, 0.003f, 12);
  const auto& e = list.entry[1];
  EXPECT_EQ(e[1], 0.03f);
  EXPECT_EQ(e[2], 0.02f);
  EXPECT_EQ(e[3], 0.01f);
  EXPECT_EQ(e[4], 0.003f);  // 2-3 term of the old form
  EXPECT_EQ(e[5], 0.001f);  // 2-1
  EXPECT_EQ(e[6], 0.002f);  // 3-1
  EXPECT_EQ(e[7], 500.0f);
  EXPECT_EQ(list.indexedCount[1], 12);
}

TEST(SolutionList, OrderByKThenSmallerCell) {
  TrialSolutionList list;
  StoreTrialSolution(list, 10, kCubic, 0.010f, 0, 0);
  StoreTrialSolution(list, 12, kCubic, 0.011f, 0, 0);  // higher K first
  StoreTrialSolution(list, 10, kCubic, 0.020f, 0, 0);  // equal K, larger P (smaller cell) first
  StoreTrialSolution(list, 10, kCubic, 0.005f, 0, 0);  // equal K, larger cell last
  EXPECT_EQ(Ks(list), (std::vector<std::int32_t>{12, 10, 10, 10}));
  EXPECT_EQ(Field(list, 1), (std::vector<Real>{0.011f, 0.020f, 0.010f, 0.005f}));

  // Triclinic: smaller volume first; an exact tie goes after the earlier one.
  list = {};
  StoreTriclinicSolution(list, 800.0f, 0.03f, 0.02f, 0.01f, 0, 0, 0, 10);
  StoreTriclinicSolution(list, 400.0f, 0.04f, 0.02f, 0.01f, 0, 0, 0, 10);
  StoreTriclinicSolution(list, 400.0f, 0.05f, 0.02f, 0.01f, 0, 0, 0, 10);
  EXPECT_EQ(Field(list, 7), (std::vector<Real>{400.0f, 400.0f, 800.0f}));
  EXPECT_EQ(Field(list, 1), (std::vector<Real>{0.04f, 0.05f, 0.03f}));
}

TEST(SolutionList, EqualKAndSizeGoesBehind) {
  TrialSolutionList list;
  StoreTrialSolution(list, 10, kOrthorhombic, 0.01f, 0.02f, 0.06f);
  StoreTrialSolution(list, 10, kOrthorhombic, 0.01f, 0.03f, 0.04f);  // same P = 1.2e-5
  ASSERT_EQ(list.count, 2);
  EXPECT_EQ(list.entry[1][1], 0.06f);
  EXPECT_EQ(list.entry[2][1], 0.04f);
}

TEST(SolutionList, CapacityOfFiveAndOfTen) {
  TrialSolutionList list;
  for (int i = 0; i < 5; ++i) {
    StoreTrialSolution(list, 10 + i, kCubic, 0.01f + 0.001f * static_cast<Real>(i), 0, 0);
  }
  EXPECT_EQ(Ks(list), (std::vector<std::int32_t>{14, 13, 12, 11, 10}));
  StoreTrialSolution(list, 9, kCubic, 0.02f, 0, 0);  // below all five: discarded
  EXPECT_EQ(Ks(list), (std::vector<std::int32_t>{14, 13, 12, 11, 10}));
  StoreTrialSolution(list, 11, kCubic, 0.03f, 0, 0);  // equal K, smaller cell: slot 4
  EXPECT_EQ(Ks(list), (std::vector<std::int32_t>{14, 13, 12, 11, 11}));
  EXPECT_EQ(list.entry[4][1], 0.03f);
  StoreTrialSolution(list, 10, kCubic, 0.04f, 0, 0);   // below the fifth: discarded
  StoreTrialSolution(list, 11, kCubic, 0.001f, 0, 0);  // ties K of the last, larger cell
  EXPECT_EQ(Ks(list), (std::vector<std::int32_t>{14, 13, 12, 11, 11}));
  StoreTrialSolution(list, 11, kCubic, 0.05f, 0, 0);  // smaller cell than slot 4: goes there
  EXPECT_EQ(Field(list, 1)[3], 0.05f);
  StoreTrialSolution(list, 20, kCubic, 0.06f, 0, 0);  // best: the fifth falls off
  EXPECT_EQ(Ks(list), (std::vector<std::int32_t>{20, 14, 13, 12, 11}));
  EXPECT_EQ(Field(list, 1)[4], 0.05f);

  list = {};
  for (int i = 0; i < 12; ++i) {
    StoreTriclinicSolution(list, 100.0f + static_cast<Real>(i), 0.03f, 0.02f,
                           0.01f + 0.001f * static_cast<Real>(i), 0, 0, 0, 10);
  }
  EXPECT_EQ(list.count, 10);
  EXPECT_EQ(list.entry[10][7], 109.0f);  // the last two were larger: discarded
}

// A new entry whose place is the last slot of a full list replaces the
// entry there; nothing moves.
TEST(SolutionList, PlaceAtCapacityReplacesTheLast) {
  TrialSolutionList list;
  for (int i = 0; i < 5; ++i) {
    StoreTrialSolution(list, 14 - i, kCubic, 0.01f + 0.001f * static_cast<Real>(i), 0, 0);
  }
  StoreTrialSolution(list, 10, kCubic, 0.02f, 0, 0);  // K of the fifth, smaller cell
  EXPECT_EQ(Ks(list), (std::vector<std::int32_t>{14, 13, 12, 11, 10}));
  EXPECT_EQ(Field(list, 1), (std::vector<Real>{0.010f, 0.011f, 0.012f, 0.013f, 0.02f}));

  list = {};
  for (int i = 0; i < 10; ++i) {
    StoreTriclinicSolution(list, 100.0f + static_cast<Real>(i), 0.03f, 0.02f,
                           0.01f + 0.001f * static_cast<Real>(i), 0, 0, 0, 10);
  }
  StoreTriclinicSolution(list, 108.5f, 0.05f, 0.02f, 0.01f, 0, 0, 0, 10);  // smaller than the tenth
  EXPECT_EQ(list.count, 10);
  EXPECT_EQ(list.entry[9][7], 108.0f);
  EXPECT_EQ(list.entry[10][7], 108.5f);
}

TEST(SolutionList, Duplicates) {
  TrialSolutionList list;
  // (A,B,C) and (B,A,C) are one orthorhombic form.
  StoreTrialSolution(list, 10, kOrthorhombic, 0.01f, 0.02f, 0.03f);
  StoreTrialSolution(list, 11, kOrthorhombic, 0.02f, 0.01f, 0.03f);
  EXPECT_EQ(list.count, 1);
  EXPECT_EQ(list.indexedCount[1], 10);
  StoreTrialSolution(list, 11, kOrthorhombic, 0.0201f, 0.01f, 0.03f);  // 0.0001 apart
  EXPECT_EQ(list.count, 2);

  // Monoclinic: D counts; a difference of exactly the tolerance is no match.
  list = {};
  StoreMonoclinicSolution(list, 10, 0.0f, 0.02f, 0.03f, 0.04f);
  StoreMonoclinicSolution(list, 10, 0.0001f, 0.02f, 0.03f, 0.04f);
  EXPECT_EQ(list.count, 2);
  StoreMonoclinicSolution(list, 10, 0.00004f, 0.04f, 0.03f, 0.02f);  // A and C swapped
  EXPECT_EQ(list.count, 2);
  StoreMonoclinicSolution(list, 10, -0.00005f, 0.02f, 0.03f, 0.04f);
  EXPECT_EQ(list.count, 3);

  // Triclinic: equal diagonals, volumes 0.04 apart match, 0.06 apart do not.
  list = {};
  StoreTriclinicSolution(list, 500.00f, 0.03f, 0.02f, 0.01f, 0.001f, 0, 0, 10);
  StoreTriclinicSolution(list, 500.04f, 0.03f, 0.02f, 0.01f, 0.004f, 0, 0, 10);
  EXPECT_EQ(list.count, 1);
  StoreTriclinicSolution(list, 500.06f, 0.03f, 0.02f, 0.01f, 0.001f, 0, 0, 10);
  EXPECT_EQ(list.count, 2);
  // The same cell with its axes given in another order is a duplicate.
  StoreTriclinicSolution(list, 500.0f, 0.01f, 0.03f, 0.02f, 0, 0, 0.001f, 10);
  EXPECT_EQ(list.count, 2);
}

}  // namespace
}  // namespace dolva
