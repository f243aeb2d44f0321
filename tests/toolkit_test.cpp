// The math toolkit on the driver: values from hand calculation.
#include <gtest/gtest.h>

#include <cmath>

#include "probe.h"

namespace {

using hollow::probe::Case;
using hollow::probe::Probe;
using hollow::probe::Vec4;

// Every toolkit routine behind one probe, chosen by b.x.
const char* const kToolkitBody = R"(
  if (b.x == 0.0) return vec4(rotate2D(a.xy, a.z), 0.0, 0.0);
  if (b.x == 1.0) return vec4(max3(a.x, a.y, a.z));
  if (b.x == 2.0) return vec4(smoothMin(a.x, a.y, a.z));
  if (b.x == 3.0) return vec4(smoothMax(a.x, a.y, a.z));
  if (b.x == 4.0) return vec4(hash2(a.xy));
  if (b.x == 5.0) return permute289(a);
  if (b.x == 6.0) return vec4(valueNoise3(a.xyz));
  if (b.x == 7.0) return vec4(fbm5(a.xyz));
  return vec4(boxExteriorDistance(a.xyz, b.yzw));
)";

enum Routine { kRotate, kMax3, kSmoothMin, kSmoothMax, kHash, kPermute, kNoise, kFbm, kBox };

class Toolkit : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    probe_ = new Probe(hollow::probe::programSourcesUpTo("toolkit.glsl"), kToolkitBody);
  }
  static void TearDownTestSuite() { delete probe_; }

  static Vec4 eval(Routine routine, Vec4 a, Vec4 extra = {}) {
    extra.x = static_cast<float>(routine);
    return probe_->run(std::vector<Case>{{a, extra}})[0];
  }
  static std::vector<Vec4> evalAll(Routine routine, const std::vector<Vec4>& inputs) {
    std::vector<Case> cases;
    for (const Vec4& a : inputs) cases.push_back({a, {static_cast<float>(routine), 0, 0, 0}});
    return probe_->run(cases);
  }
  static Probe* probe_;
};
Probe* Toolkit::probe_ = nullptr;

TEST_F(Toolkit, RotatesCounterClockwise) {
  struct Row { Vec4 in; float x, y; };
  const Row rows[] = {
      {{1, 0, 0.785398f}, 0.70711f, 0.70711f},
      {{0, 1, 0.785398f}, -0.70711f, 0.70711f},
      {{3, -2, 0.0f}, 3.0f, -2.0f},
      {{2, 0, 1.5707963f}, 0.0f, 2.0f},
  };
  for (const Row& row : rows) {
    Vec4 r = eval(kRotate, row.in);
    EXPECT_NEAR(r.x, row.x, 1e-5) << "rotating (" << row.in.x << ", " << row.in.y << ") by " << row.in.z;
    EXPECT_NEAR(r.y, row.y, 1e-5) << "rotating (" << row.in.x << ", " << row.in.y << ") by " << row.in.z;
  }
}

TEST_F(Toolkit, Max3TakesTheLargest) {
  EXPECT_EQ(eval(kMax3, {1, 3, 2}).x, 3.0f);
  EXPECT_EQ(eval(kMax3, {-1, -3, -2}).x, -1.0f);
  EXPECT_EQ(eval(kMax3, {0, 1, 5}).x, 5.0f);
}

TEST_F(Toolkit, SmoothBlendsAndTheirThreshold) {
  struct Row { Routine routine; float a, b, k, expected, tolerance; const char* what; };
  const Row rows[] = {
      {kSmoothMin, 0, 0, 1, -1.0f, 1e-6f, "equal arguments fall short by 1/k"},
      {kSmoothMin, 3, 3, 4, 3.0f - 0.25f, 1e-6f, "a - 1/k for equal a"},
      {kSmoothMin, -50, -50, 2, -50.5f, 1e-5f, "negative equal arguments"},
      {kSmoothMax, 0, 0, 2, 0.5f, 1e-6f, "smooth max of equal arguments"},
      {kSmoothMin, 0, 125, 1, 0.0f, 0.0f, "threshold reached: plain minimum"},
      {kSmoothMin, 130, 131, 1, 130.0f, 0.0f, "past the threshold: plain minimum"},
      {kSmoothMax, -130, -131, 1, -130.0f, 0.0f, "max past the threshold"},
      {kSmoothMin, 0, 1, 0.1f, static_cast<float>(-std::log2(1.0 + std::exp2(-0.1)) / 0.1), 2e-5f,
       "small k blends strongly (about -9.509)"},
      {kSmoothMin, 0, 124.9f, 1, static_cast<float>(-std::log2(1.0 + std::exp2(-124.9))), 1e-6f,
       "just under the threshold"},
      {kSmoothMin, 1, 5, 8, 1.0f, 1e-6f, "sharp blend far apart"},
  };
  for (const Row& row : rows) {
    float r = eval(row.routine, {row.a, row.b, row.k}).x;
    if (row.tolerance == 0.0f) EXPECT_EQ(r, row.expected) << row.what;
    else EXPECT_NEAR(r, row.expected, row.tolerance) << row.what;
  }
}

TEST_F(Toolkit, HashAtTheOriginAndItsRange) {
  EXPECT_EQ(eval(kHash, {0, 0}).x, 0.0f);
  std::vector<Vec4> cells;
  for (int x = -20; x < 20; ++x)
    for (int y = -20; y < 20; ++y) cells.push_back({static_cast<float>(x), static_cast<float>(y) + 0.1f});
  for (const Vec4& h : evalAll(kHash, cells)) {
    EXPECT_GE(h.x, 0.0f);
    EXPECT_LT(h.x, 1.0f);
  }
}

TEST_F(Toolkit, PermutationPolynomial) {
  Vec4 r = eval(kPermute, {0, 1, 2, 3});
  EXPECT_EQ(r.x, 0.0f);
  EXPECT_EQ(r.y, 35.0f);
  EXPECT_EQ(r.z, 138.0f);
  EXPECT_EQ(r.w, 20.0f);
  Vec4 negative = eval(kPermute, {-1, -2, 288, 100});
  EXPECT_EQ(negative.x, 33.0f);
  EXPECT_EQ(negative.y, 134.0f);  // (-68 + 1)(-2)
  EXPECT_EQ(negative.z, static_cast<float>((288LL * 34 + 1) * 288 % 289));
  EXPECT_EQ(negative.w, static_cast<float>((100LL * 34 + 1) * 100 % 289));
}

TEST_F(Toolkit, NoiseAtLatticePointsAndTheCellCentre) {
  struct Row { Vec4 p; float expected; };
  const Row rows[] = {
      {{0, 0, 0}, 0.0f}, {{1, 0, 0}, 0.51217f}, {{0, 1, 0}, 0.68291f}, {{0, 0, 1}, 0.85365f},
      {{0.5f, 0.5f, 0.5f}, 0.42071f},
  };
  for (const Row& row : rows)
    EXPECT_NEAR(eval(kNoise, row.p).x, row.expected, 2e-5) << row.p.x << ", " << row.p.y << ", " << row.p.z;
}

TEST_F(Toolkit, FbmStaysInItsRange) {
  std::vector<Vec4> points;
  for (int i = 0; i < 4096; ++i)
    points.push_back({std::fmod(i * 7.31f, 97.0f) - 40.0f, std::fmod(i * 3.17f, 83.0f) - 40.0f,
                      std::fmod(i * 1.93f, 31.0f) - 2.0f});
  float low = 1.0f, high = 0.0f;
  for (const Vec4& f : evalAll(kFbm, points)) {
    low = std::min(low, f.x);
    high = std::max(high, f.x);
  }
  EXPECT_GE(low, 0.0f);
  EXPECT_LT(high, 0.96875f);
  EXPECT_GT(high - low, 0.2f) << "the sum should vary over the scene";
}

TEST_F(Toolkit, BoxExteriorIsZeroInside) {
  struct Row { Vec4 p, half; float expected; };
  const Row rows[] = {
      {{4, 5, 0}, {0, 1, 1, 1}, 5.0f},
      {{0, 0, 0}, {0, 1, 1, 1}, 0.0f},
      {{0.9f, -0.9f, 0.5f}, {0, 1, 1, 1}, 0.0f},
      {{1, 1, 1}, {0, 1, 1, 1}, 0.0f},
      {{-3, 0, 0}, {0, 1, 2, 3}, 2.0f},
      {{0, 0, -5}, {0, 1, 2, 3}, 2.0f},
  };
  for (const Row& row : rows) EXPECT_NEAR(eval(kBox, row.p, row.half).x, row.expected, 1e-6);
}

}  // namespace
