#include "trials/index_generators.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace dolva {
namespace {

using Triples = std::vector<IndexTriple>;

std::string Show(const Triples& ts) {
  std::string s;
  for (const auto& t : ts) {
    s += "(" + std::to_string(t.h) + "," + std::to_string(t.k) + "," + std::to_string(t.l) + ")";
  }
  return s;
}

enum class Generator { kOrdered, kIndependent };

struct WalkCase {
  Generator gen;
  std::int32_t hmax, kmax, lmax, smax, mode;
  std::string expected;
};

// One whole walk from the state t (which a finished walk leaves at (0,0,0)).
std::string Walk(const WalkCase& c, IndexTriple& t) {
  Triples out;
  for (int guard = 0; guard < 1000; ++guard) {
    const bool more = c.gen == Generator::kOrdered
                          ? NextOrderedIndices(c.hmax, c.kmax, c.lmax, c.smax, c.mode, t)
                          : NextIndependentIndices(c.hmax, c.kmax, c.lmax, c.smax, c.mode, t);
    if (!more) {
      // The walk ends with the state back at (0,0,0).
      EXPECT_EQ(t.h, 0);
      EXPECT_EQ(t.k, 0);
      EXPECT_EQ(t.l, 0);
      break;
    }
    out.push_back(t);
  }
  return Show(out);
}

class GeneratorOrder : public ::testing::TestWithParam<WalkCase> {};

TEST_P(GeneratorOrder, YieldsExactSequence) {
  IndexTriple t;
  EXPECT_EQ(Walk(GetParam(), t), GetParam().expected);
  // The same state walks the same sequence again.
  EXPECT_EQ(Walk(GetParam(), t), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Walks, GeneratorOrder,
    ::testing::Values(
        // Ordered, mode 0: h >= k >= l >= 0.
        WalkCase{Generator::kOrdered, 3, 2, 0, 4, 0,
                 "(1,0,0)(2,0,0)(3,0,0)(1,1,0)(2,1,0)(3,1,0)(2,2,0)"},
        // Lmax = 0 and Smax below Hmax: the h run stops at h = Smax.
        WalkCase{Generator::kOrdered, 5, 0, 0, 3, 0, "(1,0,0)(2,0,0)(3,0,0)"},
        // Mode 0 with layers; (2,2,2) fails the sum, (1,1,1)'s row goes on.
        WalkCase{Generator::kOrdered, 2, 2, 2, 4, 0,
                 "(1,0,0)(2,0,0)(1,1,0)(2,1,0)(2,2,0)(1,1,1)(2,1,1)"},
        // Mode 1: h >= k >= 0, l free; (0,0,l) opens each layer.
        WalkCase{Generator::kOrdered, 2, 1, 1, 3, 1,
                 "(1,0,0)(2,0,0)(1,1,0)(2,1,0)(0,0,1)(1,0,1)(2,0,1)(1,1,1)"},
        // Mode 1: (0,0,l) comes for every l up to Lmax even above Smax.
        WalkCase{Generator::kOrdered, 1, 0, 3, 1, 1, "(1,0,0)(0,0,1)(0,0,2)(0,0,3)"},
        // Kmax > Hmax: a row's first triple (k,k,l) is checked only against Smax.
        WalkCase{Generator::kOrdered, 1, 2, 0, 4, 0, "(1,0,0)(1,1,0)(2,2,0)"},
        // Independent, mode 1: h innermost, then k, then l.
        WalkCase{Generator::kIndependent, 2, 1, 1, 3, 1,
                 "(1,0,0)(2,0,0)(0,1,0)(1,1,0)(2,1,0)(0,0,1)(1,0,1)(2,0,1)(0,1,1)(1,1,1)"},
        // Independent: (0,0,l) beyond Smax still comes.
        WalkCase{Generator::kIndependent, 1, 1, 2, 1, 1, "(1,0,0)(0,1,0)(0,0,1)(0,0,2)"},
        // Independent, mode 2: (-h,k,l) after each (h,k,l) with h, l > 0;
        // the sum check uses |h|.
        WalkCase{Generator::kIndependent, 2, 1, 1, 3, 2,
                 "(1,0,0)(2,0,0)(0,1,0)(1,1,0)(2,1,0)(0,0,1)(1,0,1)(-1,0,1)(2,0,1)(-2,0,1)"
                 "(0,1,1)(1,1,1)(-1,1,1)"},
        // Zero limits: nothing at all.
        WalkCase{Generator::kOrdered, 0, 0, 0, 6, 0, ""},
        WalkCase{Generator::kIndependent, 4, 4, 4, 0, 1, "(0,0,1)(0,0,2)(0,0,3)(0,0,4)"}));

struct DominanceCase {
  IndexTriple lower, higher;
  bool mayStand;
};

TEST(IndexGenerators, IndicesNotDominated) {
  const DominanceCase cases[] = {
      {{1, 0, 0}, {1, 0, 0}, false},                                  // equal: dominated
      {{1, 0, 0}, {-2, 0, 0}, true},                                  // |h2| > h1
      {{-1, 0, 1}, {0, 0, 0}, true},                                  // negative h1 always stands
      {{-1, 0, 1}, {5, 5, 5}, true},  {{2, 1, 1}, {1, 1, 1}, false},  // dominated in every index
      {{2, 1, 1}, {-2, 1, 1}, false}, {{2, 1, 1}, {1, 2, 0}, true},   // k1 < k2
      {{2, 1, 1}, {0, 0, 2}, true},                                   // l1 < l2
  };
  for (const auto& c : cases) {
    EXPECT_EQ(IndicesNotDominated(c.lower, c.higher), c.mayStand)
        << Show({c.lower}) << " vs " << Show({c.higher});
  }
}

}  // namespace
}  // namespace dolva
