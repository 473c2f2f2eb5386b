/*
 * Checks the random generator by drawing many numbers from fixed seeds and looking at their bounds
 * and spread. Integer ranges leave out the upper bound while float ranges can return both ends.
 * Because the seeds are fixed, a statistical check gives the same result on each run.
 */
#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/random.h"

namespace vantage {
namespace {

constexpr int kDraws = 200000;

TEST(RandomTest, IntegerRangeExcludesItsUpperBoundAndCoversTheRest) {
  Random rng(7);
  std::array<int, 4> seen{};
  for (int i = 0; i < kDraws; ++i) {
    const int v = rng.Range(13, 17);
    ASSERT_GE(v, 13);
    ASSERT_LE(v, 16);
    ++seen[static_cast<std::size_t>(v - 13)];
  }
  // Four values share 200000 draws, so about 50000 are expected for each, give or take 2000.
  for (int count : seen) EXPECT_NEAR(count, kDraws / 4, kDraws / 100);
  EXPECT_EQ(rng.Range(5, 6), 5);
  // An empty or reversed range returns its lower bound.
  EXPECT_EQ(rng.Range(5, 5), 5);
  EXPECT_EQ(rng.Range(5, 2), 5);
}

TEST(RandomTest, FloatRangeReachesBothBounds) {
  Random rng(7);
  float lo = 10, hi = -10;
  double sum = 0;
  for (int i = 0; i < kDraws; ++i) {
    const float v = rng.Range(-2.0f, 3.0f);
    ASSERT_GE(v, -2.0f);
    ASSERT_LE(v, 3.0f);
    lo = std::min(lo, v);
    hi = std::max(hi, v);
    sum += v;
  }
  EXPECT_LT(lo, -2.0f + 1e-3f);
  EXPECT_GT(hi, 3.0f - 1e-3f);
  // The middle of -2 and 3 is 0.5.
  EXPECT_NEAR(sum / kDraws, 0.5, 0.02);

  // A span of one float step: both ends come up, about equally.
  const float top = std::nextafter(1.0f, 2.0f);
  int at_top = 0, at_bottom = 0;
  for (int i = 0; i < 10000; ++i) {
    const float v = rng.Range(1.0f, top);
    at_top += v == top;
    at_bottom += v == 1.0f;
  }
  // The two counts add up to all draws only if no third value ever appears.
  EXPECT_EQ(at_top + at_bottom, 10000);
  EXPECT_GT(at_top, 4000);
  EXPECT_GT(at_bottom, 4000);

  for (int i = 0; i < 1000; ++i) {
    const float v = rng.Value();
    ASSERT_TRUE(v >= 0 && v <= 1) << v;
  }
}

TEST(RandomTest, SameSeedSameSequence) {
  auto draw = [](Random& r) {
    std::vector<float> out;
    for (int i = 0; i < 50; ++i) out.push_back(i % 2 ? r.Range(0.0f, 100.0f) : static_cast<float>(r.Range(0, 1000)));
    return out;
  };
  Random a(42), b(42), c(43);
  const auto first = draw(a);
  EXPECT_EQ(first, draw(b));
  EXPECT_NE(first, draw(c));
  a.Seed(42);
  EXPECT_EQ(draw(a), first) << "reseeding starts the sequence over";
}

}  // namespace
}  // namespace vantage
