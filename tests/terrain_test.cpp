// The terrain on the driver. With the noise sum held at a level far below its
// range the erosion step leaves the landscape as it is, and its shape is checked
// by values worked out by hand where few features decide, by bounds that follow
// from the order of the features (a union after every subtraction can only
// lower the value), and by the distance bound every feature keeps; with a
// level and a slope the erosion step itself; with the real noise the result
// against the bounds the noise's range allows, and against the landscape's
// known values.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <sstream>
#include <string>

#include "probe.h"

namespace {

using namespace hollow::probe;

struct Point {
  double x, y, z;
};

// The erosion term for a noise sum: the sum lies in [0, 0.96875), so the term in [-4, 3.75).
double erosionTerm(double noiseSum) { return 4.0 * (-1.0 + 2.0 * noiseSum); }
constexpr float kLowestNoise = 0.0f, kHighestNoise = 0.96875f;

Vec4 at(Point p) { return hollow::probe::at(p.x, p.y, p.z); }

std::string name(Point p) {
  std::ostringstream s;
  s << "(" << p.x << ", " << p.y << ", " << p.z << ")";
  return s.str();
}

// A lattice of points, offset from round numbers so that no case sits on a seam.
std::vector<Point> lattice(Point from, Point to, Point step) {
  std::vector<Point> points;
  for (double x = from.x; x <= to.x; x += step.x)
    for (double y = from.y; y <= to.y; y += step.y)
      for (double z = from.z; z <= to.z; z += step.z) points.push_back({x + 0.37, y + 0.61, z + 0.13});
  return points;
}

// The noise sum replaced by a level plus a slope along x, set per case.
const char* const kFixedNoise = R"(
float fixtureLevel;
float fixtureSlope;
float fbm5(vec3 p) {
  return fixtureLevel + fixtureSlope * p.x;
}
)";

// A level far below the noise's range: the erosion step then leaves T as it is.
constexpr float kNoErosion = -100.0f;

const Probe& fixedNoise() {
  static const Probe built(
      programSourcesUpTo("scene/terrain.glsl"),
      {{"terrain", "fixtureLevel = b.x; fixtureSlope = b.y; return vec4(terrainDistance(a.xyz));"}},
      {{"fbm5", kFixedNoise}});
  return built;
}

const Probe& realNoise() {
  static const Probe built(
      programSourcesUpTo("scene/terrain.glsl"),
      {{"terrain and noise", "return vec4(terrainDistance(a.xyz), fbm5(a.xyz / 4.0), 0.0, 0.0);"}});
  return built;
}

// The terrain at each point with the noise sum held at one level.
std::vector<float> withNoise(const std::vector<Point>& points, float level) {
  std::vector<Case> cases;
  for (Point p : points) cases.push_back({at(p), {level, 0.0f, 0.0f, 0.0f}});
  std::vector<float> out;
  for (const Vec4& r : fixedNoise().run("terrain", cases)) out.push_back(r.x);
  return out;
}

// The terrain (x) and the noise sum at p / 4 (y) with the real noise.
std::vector<Vec4> real(const std::vector<Point>& points) {
  std::vector<Vec4> inputs;
  for (Point p : points) inputs.push_back(at(p));
  return realNoise().run("terrain and noise", inputs);
}

// Coordinates up to about 200 carry 32-bit rounding of about 1e-5, and the
// western cut's blend (k 0.1) scales its rounding by ten.
constexpr double kRounding = 2e-4;

TEST(Terrain, KnownValuesBeforeErosion) {
  // By hand: where one feature decides, its distance, plus the western cut's wide
  // blend where it reaches (on the open floor 10 log2(1 + 2^-5.9) = 0.2396 over
  // the base plane); the mesa is joined last by a plain union, and everything
  // else stands more than its value away from these points.
  struct Row { Point p; double expected, tolerance; const char* what; };
  const Row rows[] = {
      {{0, 50, 30}, 29.2396, 1e-4, "open floor: 29 above the base plane, raised by the western cut's wide blend"},
      {{28, -78.3, 60}, 12.64, 0.005, "beacon shaft above the block"},
      {{28, -78.3, 100}, 13.42, 0.005, "beacon shaft through the overhead wall"},
      {{13, -45, 6}, -0.13, 0.005, "the tunnel-mouth light lies inside the blended block and column"},
      {{-145, -43, 70}, 10.4, 0.05, "the far west light, about 10.4 from the terrain"},
      {{-89.5, -86.5, 26.7}, 5.4, 0.05, "the light over the maze, about 5.4 from the terrain"},
      {{-23, -93, 40}, 2.0, 1e-4, "2 above the mesa's top, on its axis"},
      {{-23, -93, 39}, 1.0, 1e-4, "1 above the mesa's top"},
      {{-23, -93, 36}, -2.0, 1e-4, "2 under the mesa's top"},
      {{-23, -80, 37}, -1.0, 1e-4, "under the top, 7 inside the rim"},
      {{-23, -78, 30}, -5.0, 1e-4, "5 inside the rim, 8 under the top"},
      {{-23, -70, 30}, 3.0, 1e-4, "3 beyond the mesa's rim"},
  };
  std::vector<Point> points;
  for (const Row& row : rows) points.push_back(row.p);
  std::vector<float> out = withNoise(points, kNoErosion);
  for (size_t i = 0; i < points.size(); ++i)
    EXPECT_NEAR(out[i], rows[i].expected, rows[i].tolerance) << rows[i].what << " at " << name(points[i]);
}

TEST(Terrain, FeaturesBoundTheValueBeforeErosion) {
  // Upper bounds: the block, the ramp, the column, the mesa and the ground
  // plane are joined after every subtraction, so the value at a point inside
  // one is at most that feature's own (worked out from its shape here). Where
  // the base plane or the hollow's wall decides, the bound is that distance
  // raised by the western cut's blend, 10 log2(1 + 2^(0.1 (T - c))) for the cut's
  // value c, the shaft and the channel passing far away. Lower bounds: inside
  // the western cut the value is at least the depth into it, less 1/0.3 for the
  // block's blend; over the ramp, its own value less what the column's blend
  // (k 0.3) takes from 30 away.
  const double column = 10.0 / 0.91779;  // along the leaning column's axis to z = 10
  const double none = HUGE_VAL;
  struct Row { Point p; double low, high; const char* what; };
  const Row rows[] = {
      {{20, -60, 14}, -none, -1.0, "in the plateau block, 1 under its top"},
      {{28, -78.3, 10}, -none, -5.0, "the block fills the beacon shaft below z = 15"},
      {{5, -55, 3}, -none, -0.4403, "in the block, 0.44 outside the tunnel's bore"},
      {{25, -55, 3}, -none, -0.4403, "in the block on the tunnel's other side"},
      {{-20, -30, 4}, -none, -6.8571, "under the ramp's slope: 30 sin 0.3611 - 4 cos 0.3611 below it"},
      {{-5, -20, 8.1}, 0.5, 0.5126, "over the ramp's slope by 8.1 cos 0.3611 - 20 sin 0.3611, nothing else within 30"},
      {{28 - 0.2335 * column, -40 - 0.3210 * column, 10}, -none, -6.0, "on the leaning column's axis"},
      {{15, -60, 0.5}, -none, -0.2604, "the tunnel is cut from the block alone: the base plane stays, 0.5 deep"},
      {{15, -99, 3}, -none, -1.2568, "the tunnel is cut from the block alone: the hollow's wall stays, 1.56 deep"},
      {{0, -120, 20}, -none, -18.9451, "in the hollow's wall, 20 behind its face"},
      {{-40, -130, 45}, -none, -30.9377, "deep in the hollow's wall"},
      {{50, -10, 125}, -none, -9.2005, "in the mass over the hollow, 10 behind the plane y = 0"},
      {{-100, -20, 80}, 20.0 - 1.0 / 0.3, none, "inside the western cut, 20 above its floor"},
      {{15, -60, 5}, 0.93, none, "inside the tunnel: open whatever the noise"},
  };
  std::vector<Point> points;
  for (const Row& row : rows) points.push_back(row.p);
  std::vector<float> out = withNoise(points, kNoErosion);
  for (size_t i = 0; i < points.size(); ++i) {
    EXPECT_GE(out[i], rows[i].low - 1e-4) << rows[i].what << " at " << name(points[i]);
    EXPECT_LE(out[i], rows[i].high + 1e-4) << rows[i].what << " at " << name(points[i]);
  }
}

TEST(Terrain, NoFeatureChangesFasterThanDistance) {
  // Every feature is a distance or a bound on one, and unions, subtractions
  // and the smooth blends keep that: between points 0.5 apart the value moves
  // by at most 0.5, up to 32-bit rounding of coordinates up to 180.
  std::vector<Point> points = lattice({-180, -180, -10}, {180, 120, 130}, {15, 15, 10});
  const double step = 0.5;
  for (Point d : {Point{step, 0, 0}, Point{0, step, 0}, Point{0, 0, step}}) {
    std::vector<Point> moved;
    for (Point p : points) moved.push_back({p.x + d.x, p.y + d.y, p.z + d.z});
    std::vector<float> here = withNoise(points, kNoErosion), there = withNoise(moved, kNoErosion);
    for (size_t i = 0; i < points.size(); ++i)
      ASSERT_LE(std::fabs(here[i] - there[i]), step + kRounding)
          << "from " << name(points[i]) << " to " << name(moved[i]);
  }
}

TEST(Terrain, ErosionBlendsWithTheNoiseTerm) {
  // The erosion is a smooth intersection with the term n: log2(2^T + 2^n), then
  // the ground plane. Deep in the wall (T below -30) that is n to within 2^(T - n),
  // on the open floor T; at the tunnel-mouth light, where T is -0.13, the two blend.
  const Point deep{0, -140, 50}, open{0, 50, 30}, light{13, -45, 6}, below{0, -140, -5};
  const std::vector<float> before = withNoise({deep, open, light}, kNoErosion);
  ASSERT_LT(before[0], -30.0f) << "the deep case must lie well inside the wall";
  const double lightBefore = before[2];
  auto blend = [](double t, double n) { return std::log2(std::exp2(t) + std::exp2(n)); };
  struct Row { Point p; float level, slope; double term, expected; const char* what; };
  const Row rows[] = {
      {deep, 0.5f, 0.0f, 0.0, 0.0, "deep in the wall the term alone decides: term 0"},
      {deep, 0.25f, 0.0f, -2.0, -2.0, "deep in the wall: term -2"},
      {deep, 0.75f, 0.0f, 2.0, 2.0, "deep in the wall: term 2 opens a pore"},
      {open, 0.9f, 0.0f, 3.2, 29.2396, "open space is left as it is"},
      {light, 0.4f, 0.0f, -0.8, blend(lightBefore, -0.8), "two close negatives blend above zero"},
      {light, 0.0f, 0.0f, -4.0, blend(lightBefore, -4.0), "the lowest term still pulls the surface in"},
      {below, 0.9f, 0.0f, 3.2, -5.0, "the ground plane is not eroded"},
      // the sum is read at p / 4: 0.5 - 0.25 * 8 / 4 = 0, against -1.5 at p
      {{8, -140, 50}, 0.5f, -0.25f, -4.0, -4.0, "the noise is read at a quarter of the point"},
  };
  EXPECT_GT(rows[4].expected, 0.0) << "the blend of two negatives about 0.7 apart lies above zero";
  std::vector<Case> cases;
  for (const Row& row : rows) cases.push_back({at(row.p), {row.level, row.slope, 0.0f, 0.0f}});
  std::vector<Vec4> out = fixedNoise().run("terrain", cases);
  for (size_t i = 0; i < cases.size(); ++i) {
    const Row& row = rows[i];
    ASSERT_NEAR(erosionTerm(row.level + row.slope * row.p.x / 4.0), row.term, 1e-6) << row.what;
    EXPECT_NEAR(out[i].x, row.expected, 1e-4) << row.what << " at " << name(row.p);
  }
}

TEST(Terrain, KnownValuesWithTheNoise) {
  std::vector<Point> points = {{0, 50, 30}, {28, -78.3, 60}, {28, -78.3, 100}, {15, -60, 5}, {13, -45, 6}};
  std::vector<Vec4> out = real(points);
  EXPECT_NEAR(out[0].x, 29.2396, 1e-4) << "the open floor at (0, 50, 30) is untouched by the noise";
  EXPECT_NEAR(out[1].x, 12.64, 0.006) << "the beacon shaft is open at z 60";
  EXPECT_NEAR(out[2].x, 13.42, 0.006) << "the beacon shaft is open at z 100";
  EXPECT_GE(out[3].x, 0.93) << "the tunnel at (15, -60, 5) is open whatever the noise";
  EXPECT_GT(out[4].x, 0.0) << "the tunnel-mouth light lies in open space once the noise has eroded the block's mouth";
}

TEST(Terrain, NoiseStaysWithinItsBounds) {
  // The result grows with the erosion term, so with the real noise it lies
  // between the landscape eroded by the lowest and by the highest noise sum.
  std::vector<Point> points = lattice({-180, -180, -10}, {180, 120, 130}, {15, 15, 10});
  std::vector<Vec4> out = real(points);
  std::vector<float> lowest = withNoise(points, kLowestNoise), highest = withNoise(points, kHighestNoise);
  for (size_t i = 0; i < points.size(); ++i) {
    double slack = kRounding + 1e-6 * std::fabs(highest[i]);
    ASSERT_GE(out[i].x, lowest[i] - slack) << "at " << name(points[i]);
    ASSERT_LE(out[i].x, highest[i] + slack) << "at " << name(points[i]);
  }
}

TEST(Terrain, EverythingBelowTheGroundPlaneIsSolid) {
  std::vector<Point> points = lattice({-200, -200, -30}, {200, 150, -1}, {10, 10, 7});
  for (Point p : lattice({-200, -200, -0.2}, {200, 150, -0.2}, {5, 5, 1})) points.push_back(p);
  std::vector<Vec4> out = real(points);
  for (size_t i = 0; i < points.size(); ++i)
    ASSERT_LE(out[i].x, static_cast<float>(points[i].z)) << "at " << name(points[i]);
}

TEST(Terrain, OpenFloorHasNoBumpAtOrAboveZ091) {
  std::vector<Point> points;
  for (double x = -200; x <= 200; x += 2.5)
    for (double y = 0; y <= 150; y += 2.5) points.push_back({x, y, 0.91});
  std::vector<Vec4> out = real(points);
  for (size_t i = 0; i < points.size(); ++i) ASSERT_GT(out[i].x, 0.0f) << "at " << name(points[i]);
}

TEST(Terrain, DeepInTheWallTheNoiseAloneDecidesAndLeavesPores) {
  std::vector<Point> candidates = lattice({-150, -210, 5}, {150, -130, 140}, {6.5, 6.5, 6.5}), points;
  std::vector<float> before = withNoise(candidates, kNoErosion);
  for (size_t i = 0; i < candidates.size(); ++i)
    if (before[i] < -30.0f) points.push_back(candidates[i]);
  ASSERT_GT(points.size(), 500u);
  std::vector<Vec4> out = real(points);
  size_t open = 0;
  for (size_t i = 0; i < points.size(); ++i) {
    double expected = std::min(erosionTerm(out[i].y), points[i].z);
    ASSERT_NEAR(out[i].x, expected, 1e-4) << "at " << name(points[i]);
    if (out[i].x > 0.0f) ++open;
  }
  double share = static_cast<double>(open) / points.size();
  EXPECT_GT(share, 0.3) << "the wall should be porous at every depth";
  EXPECT_LT(share, 0.65) << "the wall should be porous at every depth";
}

}  // namespace
