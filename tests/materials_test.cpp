// The material table on the driver: fixture surface samples through
// applyMaterial and the masonry helpers, against what each slot's label asks
// of its material, and the patterns against hand-worked rows. The keep
// centres, the constant materials' optics and the noise are the program's own
// (its constants, applyMaterial and fbm5 on the driver); what is checked is
// how the patterns and the light use them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <string>
#include <vector>

#include "probe.h"
#include "reference_math.h"

namespace {

using namespace hollow::probe;
using hollow::reference::Point;

// A surface at a.xyz of the slot numbered b.x, with probe occlusion b.y, through the material stage.
const std::string kMaterial = R"(
  SurfaceSample surface;
  surface.position = a.xyz;
  surface.slot = int(b.x);
  surface.normal = vec3(0.0, 0.0, 1.0);
  surface.occlusion = b.y;
  applyMaterial(surface);
)";

const std::vector<Routine> kRoutines = {
    {"albedo and occlusion", kMaterial + "return vec4(surface.albedo, surface.occlusion);"},
    {"roughness and metalness", kMaterial + "return vec4(surface.roughness, surface.metalness, 0.0, 0.0);"},
    {"keepFrame", "return vec4(keepFrame(a.xyz), 0.0);"},
    {"fbm5", "return vec4(fbm5(a.xyz));"},
    {"course, joint, dark zone", R"(
      vec3 k = keepFrame(a.xyz);
      return vec4(courseShade(k), jointShade(k, a.z), inDarkZone(k) ? 1.0 : 0.0, 0.0);)"},
};

Point programPoint(const std::string& name) {
  const std::vector<double> v = programVector(name);
  return {v.at(0), v.at(1), v.at(2)};
}

const Point kRingedCentre = programPoint("RINGED_KEEP_CENTRE");
const Point kBeaconCentre = programPoint("BEACON_KEEP_CENTRE");
const double kJointSpacing = 0.047124;

Vec4 at(const Point& p) { return {static_cast<float>(p.x), static_cast<float>(p.y), static_cast<float>(p.z), 0}; }

// A point about a keep centre: radius r from its axis at angle theta (from +y
// towards +x), height kz above the centre.
Point aboutKeep(const Point& centre, double r, double theta, double kz) {
  return {centre.x + r * std::sin(theta), centre.y + r * std::cos(theta), centre.z + kz};
}

const Probe& probe() {
  static const Probe built(programSourcesUpTo("materials.glsl"), kRoutines);
  return built;
}

// The routine at each point for a surface of the named slot ("SLOT_GOLD").
std::vector<Vec4> run(const std::string& routine, const std::vector<Point>& points,
                             const std::string& slot = "SLOT_GROUND", float occlusion = 1.0f) {
  const float number = static_cast<float>(programConstant(slot));
  std::vector<Case> cases;
  for (const Point& p : points) cases.push_back({at(p), {number, occlusion, 0, 0}});
  return probe().run(routine, cases);
}

// The program's noise at each point scaled by `scale`, as the driver gives it.
std::vector<double> noise(double scale, const std::vector<Point>& points) {
  std::vector<Vec4> scaled;
  for (const Point& p : points) scaled.push_back(at(Point{scale * p.x, scale * p.y, scale * p.z}));
  std::vector<double> values;
  for (const Vec4& v : probe().run("fbm5", scaled)) values.push_back(v.x);
  return values;
}

// An albedo over the shade expected of it is the pattern's one colour: the
// same at every point, which the first point sets.
class OneColour {
 public:
  void expect(const Vec4& albedo, double shade, const std::string& what) {
    const double colour[3] = {albedo.x / shade, albedo.y / shade, albedo.z / shade};
    if (!set_) std::copy(colour, colour + 3, colour_), set_ = true;
    for (int c = 0; c < 3; ++c)
      EXPECT_NEAR(colour[c], colour_[c], kShadeTolerance * colour_[c]) << what << ", channel " << c;
  }

 private:
  // The driver's noise and the driver's albedo round alike; the shade's own
  // arithmetic here adds a few ulps.
  static constexpr double kShadeTolerance = 1e-5;
  double colour_[3] = {0, 0, 0};
  bool set_ = false;
};

// What each slot's material must be, from what the slot is: physical optics
// (albedo within [0, 1], roughness in (0, 1], metalness in [0, 1]), a material
// of its own (no two slots alike), metal where its label is a metal and clearly
// not where it is not, the colour its label names, a pattern only where the
// label has one, and the probe's occlusion left alone but by plaster and dark
// earth. The constant materials' exact optics show in their reflection (next
// test), the patterned ones' in their patterns' tests.
TEST(Materials, EachSlotIsThePhysicalMaterialItsLabelNames) {
  enum Colour { kGreen, kYellow, kGrey, kDark };
  struct Label { const char* slot; bool metal, patterned, ownOcclusion; Colour colour; };
  const Label labels[] = {
      {"SLOT_GROUND", false, false, false, kGreen},   {"SLOT_DARK_METAL", true, false, false, kDark},
      {"SLOT_MASONRY", false, true, false, kYellow},  {"SLOT_GOLD", true, false, false, kYellow},
      {"SLOT_TIMBER", false, true, false, kYellow},   {"SLOT_PLASTER", false, true, true, kYellow},
      {"SLOT_BRASS", true, false, false, kYellow},    {"SLOT_GREY_STONE", false, false, false, kGrey},
      {"SLOT_STRAW", false, false, false, kYellow},   {"SLOT_FOLIAGE", false, false, false, kGreen},
      {"SLOT_DARK_EARTH", false, true, true, kDark},
  };
  ASSERT_EQ(std::size(labels), static_cast<size_t>(programConstant("SLOT_COUNT")));
  const std::vector<Point> points = {{1.3, -2.1, 0.7}, {-40.2, -45.6, -38.9}, {30.0, -70.0, 12.0}};
  const float occlusion = 0.37f;
  std::vector<std::vector<Vec4>> albedos, optics;
  for (const Label& label : labels) {
    albedos.push_back(run("albedo and occlusion", points, label.slot, occlusion));
    optics.push_back(run("roughness and metalness", points, label.slot, occlusion));
  }
  for (size_t k = 0; k < std::size(labels); ++k) {
    const Label& label = labels[k];
    bool varies = false;
    for (size_t i = 0; i < points.size(); ++i) {
      SCOPED_TRACE(::testing::Message() << label.slot << " at point " << i);
      const Vec4 &albedo = albedos[k][i], &optic = optics[k][i];
      for (float c : {albedo.x, albedo.y, albedo.z}) {
        EXPECT_GE(c, 0.0f);
        EXPECT_LE(c, 1.0f);
      }
      EXPECT_GT(optic.x, 0.0f) << "roughness";
      EXPECT_LE(optic.x, 1.0f) << "roughness";
      if (label.metal) EXPECT_GE(optic.y, 0.9f) << "a metal";
      else EXPECT_LE(optic.y, 0.2f) << "no metal";
      if (!label.ownOcclusion) EXPECT_EQ(albedo.w, occlusion) << "the probe's occlusion kept";
      const float high = std::max({albedo.x, albedo.y, albedo.z}), low = std::min({albedo.x, albedo.y, albedo.z});
      if (label.colour == kGreen) EXPECT_TRUE(albedo.y > albedo.x && albedo.y > albedo.z) << "green";
      if (label.colour == kYellow)
        EXPECT_TRUE(albedo.z < 0.8f * std::min(albedo.x, albedo.y) && std::fabs(albedo.x - albedo.y) < 0.1f)
            << "yellow";
      if (label.colour == kGrey) EXPECT_LT(high - low, 0.1f) << "grey";
      if (label.colour == kDark) EXPECT_LT(high, 0.25f) << "dark";
      varies = varies || albedo.x != albedos[k][0].x || albedo.z != albedos[k][0].z;
      for (size_t other = 0; other < k; ++other) {
        const Vec4 &a = albedos[other][i], &o = optics[other][i];
        EXPECT_FALSE(a.x == albedo.x && a.y == albedo.y && a.z == albedo.z && o.x == optic.x && o.y == optic.y)
            << "the same material as " << labels[other].slot;
      }
    }
    EXPECT_EQ(varies, label.patterned) << label.slot << (label.patterned ? ": no pattern" : ": a pattern");
  }
}

// The constant materials as the light sees them: lit and seen straight down
// the normal, a surface reflects (1 - F0)(1 - m) albedo / pi of diffuse light
// and, with the half vector on the normal (D = 1 / (pi r^4), G = 1, F = F0),
// F0 / (4 pi r^4) of specular, where F0 = 0.04 (1 - m) + albedo m. So each
// slot's albedo, roughness r and metalness m, as the material stage gives
// them, show in one reflected colour.
TEST(Materials, TheConstantMaterialsReflectAsTheirOpticsGiveStraightDownTheNormal) {
  static const Probe lit(programSourcesUpTo("lighting.glsl"),
                         kMaterial + "return vec4(lightContribution(surface, vec3(0.0, 0.0, 2.0), vec3(4.0), "
                                     "vec3(0.0, 0.0, -1.0)), 0.0);");
  const Point p{3.0, -7.0, 1.5};
  for (const char* slot : {"SLOT_GROUND", "SLOT_DARK_METAL", "SLOT_GOLD", "SLOT_BRASS", "SLOT_GREY_STONE", "SLOT_STRAW",
                           "SLOT_FOLIAGE"}) {
    const Vec4 albedo = run("albedo and occlusion", {p}, slot)[0], optics = run("roughness and metalness", {p}, slot)[0];
    // Radiance 4 at distance 2: one unit arrives.
    const Vec4 got = lit.run({{at(p), {static_cast<float>(programConstant(slot)), 1, 0, 0}}})[0];
    const double r4 = std::pow(optics.x, 4.0), m = optics.y;
    for (int c = 0; c < 3; ++c) {
      const double a = (&albedo.x)[c], f0 = 0.04 * (1 - m) + a * m;
      const double expected = (1 - f0) * (1 - m) * a / M_PI + f0 / (4 * M_PI * r4);
      EXPECT_NEAR((&got.x)[c], expected, 2e-5 * expected) << slot << " channel " << c;
    }
  }
}

// Timber is gold's colour, and dark earth a colour of its own, each shaded by
// the noise: 0.2 + 0.8 fbm5(2.5 p) and 0.7 + 0.3 fbm5(2.4 p).
TEST(Materials, TimberAndDarkEarthFollowTheirNoise) {
  const std::vector<Point> points = {{-40.2, -45.6, -38.9}, {-35.0, -49.5, -44.25}, {-47.7, -36.1, -33.9},
                                     {12.3, 40.1, 7.7}, {101.5, -3.3, 20.2}};
  std::vector<Vec4> timber = run("albedo and occlusion", points, "SLOT_TIMBER", 0.6f);
  std::vector<Vec4> earth = run("albedo and occlusion", points, "SLOT_DARK_EARTH", 0.6f);
  const Vec4 gold = run("albedo and occlusion", {points[0]}, "SLOT_GOLD")[0];
  const std::vector<double> timberNoise = noise(2.5, points), earthNoise = noise(2.4, points);
  OneColour timberColour, earthColour;
  timberColour.expect(gold, 1.0, "gold");
  double lowest = 1.0, highest = 0.0;
  for (size_t i = 0; i < points.size(); ++i) {
    SCOPED_TRACE(::testing::Message() << "point " << i);
    timberColour.expect(timber[i], 0.2 + 0.8 * timberNoise[i], "timber: gold's colour, shaded");
    earthColour.expect(earth[i], 0.7 + 0.3 * earthNoise[i], "dark earth");
    lowest = std::min(lowest, timberNoise[i]);
    highest = std::max(highest, timberNoise[i]);
  }
  EXPECT_GT(highest - lowest, 0.1) << "the points should see the noise vary";
}

TEST(Materials, DarkEarthOcclusionRecoversTowardsTheGround) {
  struct Row { double z; float probe; double expected; const char* what; };
  const Row rows[] = {
      {0.0, 0.1f, 0.991, "at the ground one percent of the darkening is left"},
      {4.95, 0.1f, 0.1, "all of it from 4.95 up"},
      {12.0, 0.35f, 0.35, "high up it stays the probe value"},
      {2.0, 0.5f, 1.0 - 0.5 * 0.41, "part way up"},
      {1.0, 1.0f, 1.0, "open stays open"},
  };
  for (const Row& row : rows) {
    Vec4 r = run("albedo and occlusion", {{10.0, -20.0, row.z}}, "SLOT_DARK_EARTH", row.probe)[0];
    EXPECT_NEAR(r.w, row.expected, 1e-6) << row.what << " (z " << row.z << ", probe " << row.probe << ")";
  }
}

TEST(Materials, PlasterCellsAndNoisyOcclusion) {
  // Albedo: a cell centre has the plaster's full colour; elsewhere it darkens
  // by 3 |r| (0.3 + 0.7 fbm5(16 p)), r the point from its cell's centre.
  const Point centre{0.1, 0.3, 0.5 / 1.5};
  const std::vector<Point> cells = {centre, {-6.9, -5.5, -6.2}, {-5.3, -7.55, -5.1}, {-6.0, -6.0, -7.0}, {40.03, 2.91, 3.3}};
  std::vector<Vec4> albedo = run("albedo and occlusion", cells, "SLOT_PLASTER");
  const std::vector<double> cellNoise = noise(16.0, cells);
  OneColour plaster;
  for (size_t i = 0; i < cells.size(); ++i) {
    const Point& p = cells[i];
    double q[3] = {p.x, p.y, 1.5 * p.z}, c2 = 0;
    for (double v : q) c2 += std::pow(v - 0.2 * std::floor(v / 0.2) - 0.1, 2);
    plaster.expect(albedo[i], 1.0 - 3.0 * std::sqrt(c2) * (0.3 + 0.7 * cellNoise[i]),
                   "cell point " + std::to_string(i));
    if (i > 0) EXPECT_LT(albedo[i].x, albedo[0].x) << "cell point " << i << " is darker than a cell centre";
  }

  // Occlusion: the probe value times the noise at 8 p, free to fall below 0.1.
  const std::vector<Point> walls = {{-12.0, -11.0, -13.5}, {-14.9, -10.3, -10.8}, {-13.65, -12.63, -11.63}};
  const float probeValue = 0.4f;
  std::vector<Vec4> occluded = run("albedo and occlusion", walls, "SLOT_PLASTER", probeValue);
  const std::vector<double> wallNoise = noise(8.0, walls);
  double lowest = 1.0;
  for (size_t i = 0; i < walls.size(); ++i) {
    double expected = probeValue * wallNoise[i];
    EXPECT_NEAR(occluded[i].w, expected, 1e-6) << "wall point " << i;
    lowest = std::min(lowest, expected);
  }
  EXPECT_LT(lowest, 0.1) << "the table should include an occlusion under the probe's floor";
}

// The masonry pattern under the ringed keep: below its centre, so the course
// heights and the angles are negative. Rows "neither" shade the stone by 1.
TEST(Materials, MasonryBandsJointsAndTheirQuarter) {
  struct Row { double theta, kz, shade; const char* what; };
  // World heights: bands centred at 0.45 + 0.5 n; the joint offset is 0.025 for
  // world heights whose fraction lies in [0.25, 0.75).
  // Angles past a joint line: within the joint, mid-gap (both at offset 0), and
  // clear of the joints at either offset.
  const double onJoint = 0.0025, offJoint = 0.025, clear = 0.035;
  const Row rows[] = {
      {-12 * kJointSpacing + onJoint, -49.75, 0.25, "band (world z -35.05, offset 0) and joint: a quarter"},
      {-12 * kJointSpacing + 0.025 + onJoint, -50.25, 0.25, "band (world z -35.55, offset 0.025) and shifted joint"},
      {-12 * kJointSpacing + offJoint, -49.75, 0.5, "band alone"},
      {-12 * kJointSpacing + 0.025 + onJoint, -49.75, 0.5, "band, but the joint shifted away at offset 0"},
      {-20 * kJointSpacing + onJoint, -49.5, 0.5, "joint alone, mid-course (world z -34.8, offset 0)"},
      {-9 * kJointSpacing + offJoint, -49.5, 1.0, "neither"},
      {-20 * kJointSpacing + clear, -49.75 - 0.034, 1.0, "just outside the band's lower edge"},
      {-20 * kJointSpacing + clear, -49.75 + 0.026, 0.5, "just inside the band's upper edge"},
      {-15 * kJointSpacing - 0.002, -49.5, 1.0, "just before a joint"},
      {-15 * kJointSpacing + 0.0048, -49.5, 0.5, "at a joint's far edge"},
      {-15 * kJointSpacing + 0.0053, -49.5, 1.0, "just past a joint"},
      {-12 * kJointSpacing + 0.025 + 0.0003, -50.25, 0.25, "band, just past where the shifted joint begins"},
      {-12 * kJointSpacing + 0.025 - 0.0003, -50.25, 0.5, "band, just before the shifted joint"},
  };
  std::vector<Point> points;
  for (const Row& row : rows) points.push_back(aboutKeep(kRingedCentre, 20.0, row.theta, row.kz));
  std::vector<Vec4> albedo = run("albedo and occlusion", points, "SLOT_MASONRY");
  const std::vector<double> stoneNoise = noise(2.5, points);
  // The stone's colour, shaded by 0.3 + 0.7 fbm5(2.5 p) and by the row's bands and joints.
  OneColour stone;
  for (size_t i = 0; i < points.size(); ++i)
    stone.expect(albedo[i], (0.3 + 0.7 * stoneNoise[i]) * rows[i].shade, rows[i].what);
}

TEST(Materials, MasonryDarkZoneIsPlainAndEndsAtItsWalls) {
  struct Row { Point p; bool dark; const char* what; };
  const Row rows[] = {
      {{kRingedCentre.x + 3, kRingedCentre.y + 4, kRingedCentre.z + 5}, true, "inside the ringed keep"},
      {aboutKeep(kRingedCentre, 10.2, 2.0, 10.9), true, "just inside the wall, just under the top"},
      {aboutKeep(kBeaconCentre, 10.2, -1.0, -300.0), true, "far below the beacon keep: open below"},
      {aboutKeep(kBeaconCentre, 7.0, 0.3, 10.5), true, "under the beacon keep's arches"},
      {aboutKeep(kRingedCentre, 10.24, 2.0, 0.0), false, "just outside the radius"},
      {aboutKeep(kBeaconCentre, 3.0, 1.0, 11.1), false, "just above the top"},
      {{0.0, -20.0, 3.0}, false, "far from both keeps"},
  };
  std::vector<Point> points;
  for (const Row& row : rows) points.push_back(row.p);
  std::vector<Vec4> pattern = run("course, joint, dark zone", points);
  std::vector<Vec4> albedo = run("albedo and occlusion", points, "SLOT_MASONRY", 0.8f);
  std::vector<Vec4> constants = run("roughness and metalness", points, "SLOT_MASONRY");
  // One plain dark colour, the same wherever the zone is (no noise, no pattern).
  const Vec4& dark = albedo[0];
  EXPECT_LT(std::max({dark.x, dark.y, dark.z}), 0.25f) << "dark";
  for (size_t i = 0; i < points.size(); ++i) {
    SCOPED_TRACE(rows[i].what);
    EXPECT_EQ(pattern[i].z, rows[i].dark ? 1.0f : 0.0f);
    EXPECT_EQ(constants[i].x, constants[0].x) << "masonry roughness, dark or not";
    const bool plain = albedo[i].x == dark.x && albedo[i].y == dark.y && albedo[i].z == dark.z;
    EXPECT_EQ(plain, rows[i].dark) << "the dark zone's colour";
  }
}

TEST(Materials, KeepFrameTakesTheNearerCentreAndTiesTakeTheBeacon) {
  // A point on the keeps' bisector where, in 32-bit floats, both distances come
  // out 29.4732094 exactly for every order of summing the squares.
  const Point tie{0x1.33314p-2, -0x1.12666ep+6, 0x1.800024p+3};
  {
    float ringed[3] = {static_cast<float>(tie.x) - static_cast<float>(kRingedCentre.x),
                       static_cast<float>(tie.y) - static_cast<float>(kRingedCentre.y),
                       static_cast<float>(tie.z) - static_cast<float>(kRingedCentre.z)};
    float beacon[3] = {static_cast<float>(tie.x) - static_cast<float>(kBeaconCentre.x),
                       static_cast<float>(tie.y) - static_cast<float>(kBeaconCentre.y),
                       static_cast<float>(tie.z) - static_cast<float>(kBeaconCentre.z)};
    volatile float r = ringed[0] * ringed[0] + ringed[1] * ringed[1] + ringed[2] * ringed[2];
    volatile float b = beacon[0] * beacon[0] + beacon[1] * beacon[1] + beacon[2] * beacon[2];
    ASSERT_EQ(r, b) << "the tie point must be a tie in 32-bit floats";
  }
  struct Row { Point p; const Point* centre; const char* what; };
  const Row rows[] = {
      {tie, &kBeaconCentre, "equal distances: the beacon keep"},
      {{tie.x - 0.01, tie.y, tie.z}, &kRingedCentre, "a step towards the ringed keep"},
      {{tie.x + 0.01, tie.y, tie.z}, &kBeaconCentre, "a step towards the beacon keep"},
      {{-10.0, 30.0, 6.0}, &kRingedCentre, "the roofed pillar's side of the valley"},
      {{40.0, -60.0, 0.0}, &kBeaconCentre, "east of the beacon keep"},
  };
  std::vector<Point> points;
  for (const Row& row : rows) points.push_back(row.p);
  std::vector<Vec4> frames = run("keepFrame", points);
  for (size_t i = 0; i < points.size(); ++i) {
    SCOPED_TRACE(rows[i].what);
    EXPECT_NEAR(frames[i].x, rows[i].p.x - rows[i].centre->x, 1e-5);
    EXPECT_NEAR(frames[i].y, rows[i].p.y - rows[i].centre->y, 1e-5);
    EXPECT_NEAR(frames[i].z, rows[i].p.z - rows[i].centre->z, 1e-5);
  }
}

// At the beacon keep (centre height 9.3) the bands are centred at world heights
// 0.05 + 0.5 n and the joint offset switches 0.2 above each band centre.
TEST(Materials, BeaconKeepCoursesAndJointOffsets) {
  struct Row { double theta, z; float course, joint; const char* what; };
  const double shifted = 0.025 + 0.0025, unshifted = 0.0025;
  const Row rows[] = {
      {7 * kJointSpacing + unshifted, 9.55, 0.5f, 1.0f, "band centre at 9.55, offset 0.025 there"},
      {7 * kJointSpacing + shifted, 9.55, 0.5f, 0.5f, "band and shifted joint"},
      {7 * kJointSpacing + shifted, 9.74, 1.0f, 0.5f, "just under the switch at 9.75: still shifted"},
      {7 * kJointSpacing + shifted, 9.76, 1.0f, 1.0f, "just over the switch: unshifted"},
      {7 * kJointSpacing + unshifted, 9.76, 1.0f, 0.5f, "unshifted joint over the switch"},
      {7 * kJointSpacing + unshifted, 10.24, 1.0f, 0.5f, "just under the next switch at 10.25"},
      {7 * kJointSpacing + unshifted, 10.26, 1.0f, 1.0f, "just over it: shifted again"},
      {7 * kJointSpacing + unshifted, 10.05, 0.5f, 0.5f, "next band centre, unshifted joint"},
      {-40 * kJointSpacing + unshifted, 9.8, 1.0f, 0.5f, "a joint on the -x side (negative angle)"},
      {66 * kJointSpacing + unshifted, 9.8, 1.0f, 0.5f, "the last joint before +pi"},
  };
  std::vector<Point> points;
  for (const Row& row : rows) points.push_back(aboutKeep(kBeaconCentre, 14.0, row.theta, row.z - kBeaconCentre.z));
  std::vector<Vec4> pattern = run("course, joint, dark zone", points);
  for (size_t i = 0; i < points.size(); ++i) {
    SCOPED_TRACE(rows[i].what);
    EXPECT_EQ(pattern[i].x, rows[i].course);
    EXPECT_EQ(pattern[i].y, rows[i].joint);
  }
}

}  // namespace
