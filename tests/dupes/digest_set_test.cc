#include "bfiles/digest_set.h"

#include <gtest/gtest.h>

#include <random>
#include <unordered_set>

namespace {

struct digest_hash {
  std::size_t operator()(const digest128& d) const { return static_cast<std::size_t>(d.a ^ d.b); }
};

// Random adds, finds and removals against a node-based set. Crowded: every
// digest's home is one of the first or last eight slots, so runs of probes
// wrap past the table's end and removals move entries back across it.
TEST(DigestSet, AnswersAsAPlainSetThroughRemovalsAndGrowth) {
  std::mt19937_64 rng(20261213);
  for (const bool crowded : {true, false}) {
    digest_set set;
    std::unordered_set<digest128, digest_hash> plain;
    for (int i = 0; i < 200000; ++i) {
      // The low bits of a pick the home slot.
      const uint64_t near = rng() % 8;
      const uint64_t a = !crowded ? rng() : (rng() % 2 == 0 ? near : ~uint64_t{0} - near);
      const digest128 d{a, rng() % 3000 + 1};
      switch (rng() % 3) {
        case 0:
          ASSERT_EQ(set.insert(d), plain.insert(d).second) << i;
          break;
        case 1:
          ASSERT_EQ(set.erase(d), plain.erase(d) == 1) << i;
          break;
        default:
          ASSERT_EQ(set.contains(d), plain.count(d) == 1) << i;
      }
      ASSERT_EQ(set.size(), plain.size()) << i;
    }
    for (const digest128& d : plain) EXPECT_TRUE(set.contains(d));
  }
}

TEST(DigestSet, TheAllZeroDigestIsHeldLikeAnyOther) {
  digest_set set;
  EXPECT_FALSE(set.contains({0, 0}));
  EXPECT_TRUE(set.insert({0, 0}));
  EXPECT_FALSE(set.insert({0, 0}));
  EXPECT_TRUE(set.contains({0, 0}));
  EXPECT_TRUE(set.erase({0, 0}));
  EXPECT_FALSE(set.contains({0, 0}));
  set.reserve(1000);
  EXPECT_TRUE(set.insert({7, 7}));
  set.clear();
  EXPECT_EQ(set.size(), 0u);
  EXPECT_FALSE(set.contains({7, 7}));
}

}  // namespace
