// The math toolkit on the driver: values from hand calculation.
#include <gtest/gtest.h>

#include <cmath>

#include "probe.h"
#include "value_table.h"

namespace {

using namespace hollow::probe;

// The probe is a function-local static, so it is built on the first call and every test here
// shares it. Each entry pairs a case name with a shader body reading inputs a and b; a scalar
// result is spread over all four components, so those tests read only x.
const Probe& probe() {
  static const Probe built(programSourcesUpTo("toolkit.glsl"), {
      {"rotate2D", "return vec4(rotate2D(a.xy, a.z), 0.0, 0.0);"},
      {"max3", "return vec4(max3(a.x, a.y, a.z));"},
      {"smoothMin", "return vec4(smoothMin(a.x, a.y, a.z));"},
      {"smoothMax", "return vec4(smoothMax(a.x, a.y, a.z));"},
      {"hash2", "return vec4(hash2(a.xy));"},
      {"permute289", "return permute289(a);"},
      {"valueNoise3", "return vec4(valueNoise3(a.xyz));"},
      {"fbm5", "return vec4(fbm5(a.xyz));"},
      {"boxExteriorDistance", "return vec4(boxExteriorDistance(a.xyz, b.xyz));"},
  });
  return built;
}

TEST(Toolkit, RotatesCounterClockwise) {
  // The angle travels in the third component, in radians: a quarter of pi takes (1, 0) to (cos,
  // sin) = (0.70711, 0.70711), and a half of pi takes (2, 0) to (0, 2). The zero angle must leave
  // both coordinates alone.
  struct Row { Vec4 in; float x, y; };
  const Row rows[] = {
      {{1, 0, 0.785398f}, 0.70711f, 0.70711f},
      {{0, 1, 0.785398f}, -0.70711f, 0.70711f},
      {{3, -2, 0.0f}, 3.0f, -2.0f},
      {{2, 0, 1.5707963f}, 0.0f, 2.0f},
  };
  for (const Row& row : rows) {
    Vec4 r = probe().eval("rotate2D", row.in);
    EXPECT_NEAR(r.x, row.x, 1e-5) << "rotating (" << row.in.x << ", " << row.in.y << ") by " << row.in.z;
    EXPECT_NEAR(r.y, row.y, 1e-5) << "rotating (" << row.in.x << ", " << row.in.y << ") by " << row.in.z;
  }
}

// The largest value stands second, first and third in turn, so an argument left out would show.
// The tolerance is 0 because the result is one of the inputs.
TEST(Toolkit, Max3TakesTheLargest) {
  checkValues(probe(), "max3", 0.0, {
      {{1, 3, 2}, 3.0, "the middle one"},
      {{-1, -3, -2}, -1.0, "negatives"},
      {{0, 1, 5}, 5.0, "the last one"},
  });
}

// Below the threshold the minimum is -log2(2^(-ka) + 2^(-kb)) / k, so a = b = 3 with k = 4 gives 3
// - 1/4 = 2.75. Rows past it must be exact: blending 124.5 and 125.5 would give about 123.915, not
// 124.5.
TEST(Toolkit, SmoothBlendsAndTheirThreshold) {
  // (a, b, k); a tolerance of 0 where the result is one of the arguments.
  checkValues(probe(), "smoothMin", 0.0, {
      {{0, 0, 1}, -1.0, "equal arguments fall short by 1/k", 1e-6},
      {{3, 3, 4}, 3.0 - 0.25, "a - 1/k for equal a", 1e-6},
      {{-50, -50, 2}, -50.5, "negative equal arguments", 1e-5},
      {{0, 125, 1}, 0.0, "threshold reached: plain minimum"},
      {{130, 131, 1}, 130.0, "past the threshold: plain minimum"},
      {{0, 1, 0.1f}, -std::log2(1.0 + std::exp2(-0.1)) / 0.1, "small k blends strongly (about -9.509)", 2e-5},
      {{0, 124.9f, 1}, -std::log2(1.0 + std::exp2(-124.9)), "just under the threshold", 1e-6},
      {{1, 5, 8}, 1.0, "sharp blend far apart", 1e-6},
      // The threshold looks at both arguments: the larger alone would overflow exp2.
      {{0, -130, 1}, -130.0, "the second argument past the threshold"},
      {{-130, 0, 1}, -130.0, "the first argument past the threshold"},
      {{124.5f, 125.5f, 1}, 124.5, "only the second at the threshold: plain minimum"},
  });
  // The maximum mirrors the minimum and errs upwards: two zeros with k = 2 give log2(2) / 2 = 0.5.
  // A blend of -130 and -131 would read about -129.415, so the exact -130 shows the plain maximum
  // was taken.
  checkValues(probe(), "smoothMax", 0.0, {
      {{0, 0, 2}, 0.5, "smooth max of equal arguments", 1e-6},
      {{-130, -131, 1}, -130.0, "max past the threshold"},
      {{0, 130, 1}, 130.0, "max with one argument past the threshold"},
  });
}

TEST(Toolkit, HashAtTheOriginAndItsRange) {
  // Exact equality holds here because the sine of a zero argument is zero, whatever it is scaled
  // by.
  EXPECT_EQ(probe().eval("hash2", {0, 0}).x, 0.0f);
  std::vector<Vec4> cells;
  for (int x = -20; x < 20; ++x)
    for (int y = -20; y < 20; ++y) cells.push_back({static_cast<float>(x), static_cast<float>(y) + 0.1f});
  for (const Vec4& h : probe().run("hash2", cells)) {
    EXPECT_GE(h.x, 0.0f);
    EXPECT_LT(h.x, 1.0f);
  }
}

// The hash's constants: its sine's argument is 12.9898 x + 4.1414 y, scaled by
// 43758.5453 before the fraction. Near 0 the driver's sine is close to the
// true one (within about 1e-3 of the result here), and two cells whose
// arguments are the same float hash alike exactly.
TEST(Toolkit, HashFollowsItsConstants) {
  // Subtracting the floor keeps the fraction in [0, 1) for a negative sine too: -0.25 becomes
  // 0.75.
  auto hash = [](double argument) {
    const double v = std::sin(argument) * 43758.5453;
    return v - std::floor(v);
  };
  // One coordinate is zero in each of these two cases, so each constant is tested apart from the
  // other.
  EXPECT_NEAR(probe().eval("hash2", {0.01f, 0}).x, hash(0.129898), 2e-3);
  EXPECT_NEAR(probe().eval("hash2", {0, 0.01f}).x, hash(0.041414), 2e-3);
  EXPECT_EQ(probe().eval("hash2", {4.1414f, 0}).x, probe().eval("hash2", {0, 12.9898f}).x);
}

TEST(Toolkit, PermutationPolynomial) {
  // The polynomial is (34x + 1)x modulo 289: 1 gives 35, 2 gives 69 * 2 = 138, and 3 gives 103 * 3
  // = 309, which wraps to 20.
  Vec4 r = probe().eval("permute289", {0, 1, 2, 3});
  EXPECT_EQ(r.x, 0.0f);
  EXPECT_EQ(r.y, 35.0f);
  EXPECT_EQ(r.z, 138.0f);
  EXPECT_EQ(r.w, 20.0f);
  // Negative inputs must still give a non-negative remainder. Since 288 is -1 modulo 289, it
  // shares the result 33 with -1; its product, 2820384, is below 2^24 and so exact in a 32-bit
  // float.
  Vec4 negative = probe().eval("permute289", {-1, -2, 288, 100});
  EXPECT_EQ(negative.x, 33.0f);
  EXPECT_EQ(negative.y, 134.0f);  // (-68 + 1)(-2)
  EXPECT_EQ(negative.z, static_cast<float>((288LL * 34 + 1) * 288 % 289));
  EXPECT_EQ(negative.w, static_cast<float>((100LL * 34 + 1) * 100 % 289));
}

// The three axis corners have different values, so swapped axes would fail; the centre is the row
// that depends on blending between corners.
TEST(Toolkit, NoiseAtLatticePointsAndTheCellCentre) {
  checkValues(probe(), "valueNoise3", 2e-5, {
      {{0, 0, 0}, 0.0, "the origin's corner"},
      {{1, 0, 0}, 0.51217, "the corner at +x"},
      {{0, 1, 0}, 0.68291, "the corner at +y"},
      {{0, 0, 1}, 0.85365, "the corner at +z"},
      {{0.5f, 0.5f, 0.5f}, 0.42071, "the cell centre"},
  });
}

TEST(Toolkit, FbmStaysInItsRange) {
  // The unequal strides and wrap lengths scatter the samples over x in [-40, 57), y in [-40, 43)
  // and z in [-2, 29), starting from (-40, -40, -2).
  std::vector<Vec4> points;
  for (int i = 0; i < 4096; ++i)
    points.push_back({std::fmod(i * 7.31f, 97.0f) - 40.0f, std::fmod(i * 3.17f, 83.0f) - 40.0f,
                      std::fmod(i * 1.93f, 31.0f) - 2.0f});
  float low = 1.0f, high = 0.0f;
  for (const Vec4& f : probe().run("fbm5", points)) {
    low = std::min(low, f.x);
    high = std::max(high, f.x);
  }
  // The terrain tests take their lowest and highest noise from this same range, so a change to it
  // must be carried over there.
  EXPECT_GE(low, 0.0f);
  EXPECT_LT(high, 0.96875f);
  // A constant sum would pass both range checks, so the spread is checked as well.
  EXPECT_GT(high - low, 0.2f) << "the sum should vary over the scene";
}

TEST(Toolkit, BoxExteriorIsZeroInside) {
  struct Row { Vec4 p, half; float expected; };
  // Only the excess of |p| over the half extents counts: (4, 5, 0) against a unit half size leaves
  // (3, 4, 0), length 5. Points inside or on a corner leave nothing. The unequal half sizes tie
  // each extent to its own axis.
  const Row rows[] = {
      {{4, 5, 0}, {1, 1, 1}, 5.0f},
      {{0, 0, 0}, {1, 1, 1}, 0.0f},
      {{0.9f, -0.9f, 0.5f}, {1, 1, 1}, 0.0f},
      {{1, 1, 1}, {1, 1, 1}, 0.0f},
      {{-3, 0, 0}, {1, 2, 3}, 2.0f},
      {{0, 0, -5}, {1, 2, 3}, 2.0f},
  };
  for (const Row& row : rows) EXPECT_NEAR(probe().eval("boxExteriorDistance", row.p, row.half).x, row.expected, 1e-6);
}

}  // namespace
