// The terrain on the driver. Its noise-free features are checked against a
// double-precision model of the same landscape, with the noise sum held at a
// chosen level; with the real noise the result is checked against the bounds
// that the noise's range allows, and against the landscape's known values.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <sstream>
#include <string>

#include "probe.h"
#include "reference_math.h"

namespace {

using hollow::probe::Case;
using hollow::probe::Probe;
using hollow::probe::Vec4;
using hollow::reference::Point;
using hollow::reference::rotate;
using hollow::reference::smoothMax;
using hollow::reference::smoothMin;

// ---- The landscape in double precision --------------------------------------

// Features 1 to 9: everything before the erosion.
double beforeErosion(Point p) {
  double t = p.z - 1.0;
  double ball = std::sqrt(p.x * p.x + p.y * p.y + (p.z - 20.0) * (p.z - 20.0));
  t = std::min(t, std::max(100.0 - ball, p.y));
  t = std::max(t, 15.0 - std::hypot(p.x - 28.0, p.y + 78.3));

  Point q = p;
  rotate(q.x, q.y, 0.785);
  rotate(q.y, q.z, -0.314);
  t = std::max(t, 20.0 - std::hypot(q.x, q.z - 50.0));

  double cut = std::max(60.0 - p.z, std::hypot(p.x + 100.0, p.y) - 99.0);
  t = smoothMax(t, -cut, 0.1);

  double bx = p.x, by = p.y;
  rotate(bx, by, -0.628);
  double block = std::max({bx, p.z - 15.0, p.y + 40.0, 10.0 - std::hypot(p.x - 15.0, p.z)});
  t = smoothMin(t, block, 0.3);

  double ry = p.y, rz = p.z;
  rotate(ry, rz, 0.3611);
  t = std::min(t, std::max({rz, p.x, p.z - 15.0}));

  q = {p.x - 28.0, p.y + 40.0, p.z};
  rotate(q.x, q.y, -0.942);
  rotate(q.x, q.z, -0.4082);
  t = smoothMin(t, std::hypot(q.x, q.y) - 6.0, 0.3);

  double mesa = std::max(std::hypot(p.x + 23.0, p.y + 93.0) - 20.0, p.z - 38.0);
  return std::min(mesa, t);
}

// Features 10 and 11 for an erosion term n.
double eroded(Point p, double n) { return std::min(smoothMax(beforeErosion(p), n, 1.0), p.z); }

double erosionTerm(double noiseSum) { return 4.0 * (-1.0 + 2.0 * noiseSum); }

// The noise sum lies in [0, 0.96875), so the term in [-4, 3.75); the result
// grows with the term, which bounds it whatever the noise.
double lowest(Point p) { return eroded(p, -4.0); }
double highest(Point p) { return eroded(p, 3.75); }

Vec4 at(Point p) { return {static_cast<float>(p.x), static_cast<float>(p.y), static_cast<float>(p.z), 0.0f}; }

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

// ---- Probes -------------------------------------------------------------------

// The toolkit with its noise sum replaced by a level plus a slope along x, set per case.
const char* const kFixedNoise = R"(// Stand-in noise sum: b.x + b.y * x, set by the probe.
float fixtureLevel;
float fixtureSlope;
float fbm5(vec3 p) {
  return fixtureLevel + fixtureSlope * p.x;
}
)";

hollow::GlslSources withFixedNoise() {
  return hollow::probe::withRoutine(hollow::probe::programSourcesUpTo("scene/terrain.glsl"), "toolkit.glsl",
                                    "float fbm5(vec3 p) {", kFixedNoise);
}

// A level far below the noise's range: the erosion step then leaves T as it is.
constexpr float kNoErosion = -100.0f;

class Terrain : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    fixed_ = new Probe(withFixedNoise(),
                       "fixtureLevel = b.x; fixtureSlope = b.y; return vec4(terrainDistance(a.xyz));");
    real_ = new Probe(hollow::probe::programSourcesUpTo("scene/terrain.glsl"),
                      "return vec4(terrainDistance(a.xyz), fbm5(a.xyz / 4.0), 0.0, 0.0);");
  }
  static void TearDownTestSuite() {
    delete fixed_;
    delete real_;
  }

  // The terrain at each point with the noise sum held at one level.
  static std::vector<float> withNoise(const std::vector<Point>& points, float level) {
    std::vector<Case> cases;
    for (Point p : points) cases.push_back({at(p), {level, 0.0f, 0.0f, 0.0f}});
    std::vector<float> out;
    for (const Vec4& r : fixed_->run(cases)) out.push_back(r.x);
    return out;
  }

  // The terrain (x) and the noise sum at p / 4 (y) with the real noise.
  static std::vector<Vec4> real(const std::vector<Point>& points) {
    std::vector<Vec4> inputs;
    for (Point p : points) inputs.push_back(at(p));
    return real_->run(inputs);
  }

  static Probe* fixed_;
  static Probe* real_;
};
Probe* Terrain::fixed_ = nullptr;
Probe* Terrain::real_ = nullptr;

// Coordinates up to about 200 carry 32-bit rounding of about 1e-5, and the
// western cut's blend (k 0.1) scales its rounding by ten.
constexpr double kRounding = 2e-4;

TEST_F(Terrain, EachFeatureBeforeErosion) {
  const double column = 10.0 / 0.91779;  // along the column's axis to z = 10
  struct Row { Point p; const char* what; };
  const Row rows[] = {
      {{0, 50, 30}, "open floor: 29 above the base plane, raised by the western cut's wide blend"},
      {{50, 60, -3}, "below the ground plane"},
      {{0, -99, 20}, "inside the hollow, 1 from its wall"},
      {{0, -101, 20}, "in the hollow's wall"},
      {{0, -10, 119.5}, "under the hollow's overhead wall"},
      {{0, -10, 121}, "in the hollow's overhead wall"},
      {{0, 10, 125}, "outside the ball on the +y side: the hollow opens through y = 0"},
      {{28, -78.3, 60}, "beacon shaft above the block"},
      {{28, -78.3, 100}, "beacon shaft through the overhead wall"},
      {{43.5, -78.3, 100}, "just outside the shaft, in the overhead wall"},
      {{28, -78.3, 10}, "the block fills the shaft below z = 15"},
      {{-78, -78, 16.7}, "on the channel's axis, outside the hollow"},
      {{-60, -110, 30}, "wall beside the channel"},
      {{-100, -20, 80}, "inside the western cut"},
      {{-100, -20, 55}, "wall below the western cut"},
      {{20, -60, 14}, "inside the plateau block"},
      {{3, -40.5, 10}, "block's y face uses the unturned y (turned y would leave it 7 outside)"},
      {{30, -42, 10}, "beyond the block's turned face"},
      {{15, -60, 5}, "inside the tunnel"},
      {{15, -80, 9}, "under the tunnel's roof"},
      {{15, -60, 0.5}, "the tunnel is cut from the block alone: the base plane stays"},
      {{15, -99, 3}, "the tunnel is cut from the block alone: the hollow's wall stays"},
      {{-5, -20, 7.0}, "under the ramp's slope"},
      {{-5, -20, 8.1}, "over the ramp's slope"},
      {{-5, -60, 16}, "over the ramp's flat top"},
      {{1, -20, 5}, "beside the ramp on the +x side"},
      {{28 - 0.2335 * column, -40 - 0.3210 * column, 10}, "on the leaning column's axis"},
      {{28 - 0.2335 * column + 7, -40 - 0.3210 * column, 10}, "beside the leaning column"},
      {{-23, -93, 40}, "above the mesa"},
      {{-23, -80, 37}, "inside the mesa under its top"},
      {{-23, -70, 30}, "beside the mesa's rim"},
      {{13, -45, 6}, "light 6, just inside the block's mouth"},
      {{-145, -43, 70}, "light 2"},
      {{-89.5, -86.5, 26.7}, "light 5"},
  };
  std::vector<Point> points;
  for (const Row& row : rows) points.push_back(row.p);
  std::vector<float> out = withNoise(points, kNoErosion);
  for (size_t i = 0; i < points.size(); ++i) {
    double expected = std::min(beforeErosion(points[i]), points[i].z);
    EXPECT_NEAR(out[i], expected, kRounding) << rows[i].what << " at " << name(points[i]);
  }
}

TEST_F(Terrain, DocumentedValuesBeforeErosion) {
  struct Row { Point p; double expected, tolerance; const char* what; };
  const Row rows[] = {
      {{0, 50, 30}, 29.24, 0.005, "open floor"},
      {{28, -78.3, 60}, 12.64, 0.005, "beacon shaft"},
      {{28, -78.3, 100}, 13.42, 0.005, "beacon shaft, higher"},
      {{13, -45, 6}, -0.13, 0.005, "light 6 lies inside"},
      {{-145, -43, 70}, 10.4, 0.05, "light 2"},
      {{-89.5, -86.5, 26.7}, 5.4, 0.05, "light 5"},
  };
  std::vector<Point> points;
  for (const Row& row : rows) points.push_back(row.p);
  std::vector<float> out = withNoise(points, kNoErosion);
  for (size_t i = 0; i < points.size(); ++i)
    EXPECT_NEAR(out[i], rows[i].expected, rows[i].tolerance) << rows[i].what << " at " << name(points[i]);
}

TEST_F(Terrain, NoErosionMatchesTheModelEverywhere) {
  std::vector<Point> points = lattice({-180, -180, -10}, {180, 120, 130}, {15, 15, 10});
  std::vector<float> out = withNoise(points, kNoErosion);
  for (size_t i = 0; i < points.size(); ++i) {
    double expected = std::min(beforeErosion(points[i]), points[i].z);
    ASSERT_NEAR(out[i], expected, kRounding + 1e-6 * std::fabs(expected)) << "at " << name(points[i]);
  }
}

TEST_F(Terrain, ErosionBlendsWithTheNoiseTerm) {
  const Point deep{0, -140, 50}, open{0, 50, 30}, light6{13, -45, 6}, below{0, -140, -5};
  ASSERT_LT(beforeErosion(deep), -30.0) << "the deep case must lie well inside the wall";
  struct Row { Point p; float level, slope; double term; const char* what; };
  const Row rows[] = {
      {deep, 0.5f, 0.0f, 0.0, "deep in the wall the term alone decides: term 0"},
      {deep, 0.25f, 0.0f, -2.0, "deep in the wall: term -2"},
      {deep, 0.75f, 0.0f, 2.0, "deep in the wall: term 2 opens a pore"},
      {open, 0.9f, 0.0f, 3.2, "open space is left as it is"},
      {light6, 0.4f, 0.0f, -0.8, "two close negatives blend above zero"},
      {light6, 0.0f, 0.0f, -4.0, "the lowest term still pulls the surface in"},
      {below, 0.9f, 0.0f, 3.2, "the ground plane is not eroded"},
      // the sum is read at p / 4: 0.5 - 0.25 * 8 / 4 = 0, against -1.5 at p
      {{8, -140, 50}, 0.5f, -0.25f, -4.0, "the noise is read at a quarter of the point"},
  };
  std::vector<Case> cases;
  for (const Row& row : rows) cases.push_back({at(row.p), {row.level, row.slope, 0.0f, 0.0f}});
  std::vector<Vec4> out = fixed_->run(cases);
  for (size_t i = 0; i < cases.size(); ++i) {
    const Row& row = rows[i];
    ASSERT_NEAR(erosionTerm(row.level + row.slope * row.p.x / 4.0), row.term, 1e-6) << row.what;
    EXPECT_NEAR(out[i].x, eroded(row.p, row.term), 1e-4) << row.what << " at " << name(row.p);
  }
}

TEST_F(Terrain, DocumentedValuesWithTheNoise) {
  std::vector<Point> points = {{0, 50, 30}, {28, -78.3, 60}, {28, -78.3, 100}, {15, -60, 5}, {13, -45, 6}};
  std::vector<Vec4> out = real(points);
  EXPECT_NEAR(out[0].x, 29.2396, 1e-4) << "the open floor at (0, 50, 30) is untouched by the noise";
  EXPECT_NEAR(out[1].x, 12.64, 0.006) << "the beacon shaft is open at z 60";
  EXPECT_NEAR(out[2].x, 13.42, 0.006) << "the beacon shaft is open at z 100";
  EXPECT_GE(out[3].x, 0.93) << "the tunnel at (15, -60, 5) is open whatever the noise";
  EXPECT_GT(out[4].x, 0.0) << "light 6 lies in open space once the noise has eroded the block's mouth";
}

TEST_F(Terrain, NoiseStaysWithinItsBounds) {
  std::vector<Point> points = lattice({-180, -180, -10}, {180, 120, 130}, {15, 15, 10});
  std::vector<Vec4> out = real(points);
  for (size_t i = 0; i < points.size(); ++i) {
    double low = lowest(points[i]), high = highest(points[i]);
    double slack = kRounding + 1e-6 * std::fabs(high);
    ASSERT_GE(out[i].x, low - slack) << "at " << name(points[i]);
    ASSERT_LE(out[i].x, high + slack) << "at " << name(points[i]);
  }
}

TEST_F(Terrain, EverythingBelowTheGroundPlaneIsSolid) {
  std::vector<Point> points = lattice({-200, -200, -30}, {200, 150, -1}, {10, 10, 7});
  for (Point p : lattice({-200, -200, -0.2}, {200, 150, -0.2}, {5, 5, 1})) points.push_back(p);
  std::vector<Vec4> out = real(points);
  for (size_t i = 0; i < points.size(); ++i)
    ASSERT_LE(out[i].x, static_cast<float>(points[i].z)) << "at " << name(points[i]);
}

TEST_F(Terrain, OpenFloorHasNoBumpAtOrAboveZ091) {
  std::vector<Point> points;
  for (double x = -200; x <= 200; x += 2.5)
    for (double y = 0; y <= 150; y += 2.5) points.push_back({x, y, 0.91});
  std::vector<Vec4> out = real(points);
  for (size_t i = 0; i < points.size(); ++i) ASSERT_GT(out[i].x, 0.0f) << "at " << name(points[i]);
}

TEST_F(Terrain, DeepInTheWallTheNoiseAloneDecidesAndLeavesPores) {
  std::vector<Point> points;
  for (Point p : lattice({-150, -210, 5}, {150, -130, 140}, {6.5, 6.5, 6.5}))
    if (beforeErosion(p) < -30.0) points.push_back(p);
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
