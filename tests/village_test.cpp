// The village's object steps on the driver, each alone: the slot values at the
// points where the shapes are known by hand, and that each step writes no slot
// but its own.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "probe.h"

namespace {

using hollow::GlslSources;
using hollow::probe::Case;
using hollow::probe::Probe;
using hollow::probe::Vec4;

// Runs the step chosen by b.x from all slots at FAR and returns the slots named by
// b.y and b.z and the lowest of the other nine.
const char* const kBody = R"(
  for (int k = 0; k < 11; k++) slotDistance[k] = FAR;
  if (b.x == 0.0) addTimberFrameHouse(a.xyz);
  if (b.x == 1.0) addGabledHouse(a.xyz);
  if (b.x == 2.0) addRoofedPillar(a.xyz);
  if (b.x == 3.0) addPlankPlatforms(a.xyz);
  if (b.x == 4.0) addLyingCylinders(a.xyz);
  if (b.x == 5.0) addDomeHuts(a.xyz);
  float first = FAR;
  float second = FAR;
  float others = FAR;
  for (int k = 0; k < 11; k++) {
    if (float(k) == b.y) first = slotDistance[k];
    else if (float(k) == b.z) second = slotDistance[k];
    else others = min(others, slotDistance[k]);
  }
  return vec4(first, second, others, 0.0);
)";

enum Step { kTimberFrameHouse, kGabledHouse, kRoofedPillar, kPlankPlatforms, kLyingCylinders, kDomeHuts };

GlslSources villageSources() {
  // The village needs only the toolkit, the frame, the slots and the field primitives.
  return hollow::probe::withoutFiles(hollow::probe::programSourcesUpTo("scene/village.glsl"),
                                     {"scene/terrain.glsl", "scene/battlement.glsl", "scene/keeps.glsl",
                                      "scene/fortress.glsl"});
}

// A slot value expected at a world point; NAN marks a slot not checked there.
struct Row {
  Vec4 p;
  float first, second, tolerance;
  const char* what;
};

const double kCos05 = std::cos(0.5), kSin05 = std::sin(0.5);
const double kCos04 = std::cos(0.4);

class Village : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { probe_ = new Probe(villageSources(), kBody); }
  static void TearDownTestSuite() { delete probe_; }

  // Checks a table against one step that writes slots `first` and `second` (or -1).
  static void check(Step step, int first, int second, const std::vector<Row>& rows) {
    std::vector<Case> cases;
    for (const Row& row : rows)
      cases.push_back({row.p, {static_cast<float>(step), static_cast<float>(first), static_cast<float>(second), 0}});
    std::vector<Vec4> out = probe_->run(cases);
    for (size_t i = 0; i < rows.size(); ++i) {
      const Row& row = rows[i];
      SCOPED_TRACE(::testing::Message() << row.what << " at (" << row.p.x << ", " << row.p.y << ", " << row.p.z << ")");
      if (!std::isnan(row.first)) EXPECT_NEAR(out[i].x, row.first, row.tolerance) << "slot " << first;
      if (!std::isnan(row.second)) EXPECT_NEAR(out[i].y, row.second, row.tolerance) << "slot " << second;
      EXPECT_EQ(out[i].z, 999.0f) << "another slot was written";
    }
  }
  static Probe* probe_;
};
Probe* Village::probe_ = nullptr;

// World points of the timber-frame house from its own frame.
Vec4 house(double x, double y, double z) {
  return {static_cast<float>(39.0 + x), static_cast<float>(-21.0 + y), static_cast<float>(z)};
}

// A point of the main roof's frame (along the slope from the ridge, height above
// the plane) in the house frame, on the +x side.
Vec4 onMainRoof(double along, double y, double above) {
  return house(along * kCos05 + above * kSin05, y, 4.4 - along * kSin05 + above * kCos05);
}

TEST_F(Village, TimberFrameHouse) {
  // Tolerances: 32-bit rounding of world points near x 40 and of the roof turn.
  const float nan = NAN;
  const std::vector<Row> rows = {
      {house(0, 0, 1), -1.5f, 0.5f, 1e-5f, "centre: the side block's slab reads -1.5, the end upright 0.5 away"},
      {house(0, 0, 4.5), static_cast<float>(0.1 * kCos05), nan, 1e-5f, "0.1 above the main ridge"},
      {house(3.5, 2.8, 0.5), 0.9f, nan, 1e-5f, "beyond the side block's y extent: the main wall 0.9 away"},
      {house(-3.5, 0, 0.5), -0.5f, nan, 1e-5f, "in the side block's wing, 0.5 inside its outer wall"},
      {house(3.5, 0, 1.5), static_cast<float>(3.5 * kSin05 - 2.0 * kCos05), nan, 1e-5f, "just under the side roof"},
      {house(3, 0, 2), static_cast<float>(3 * kSin05 - 1.5 * kCos05), nan, 1e-5f, "just over the side roof"},
      {onMainRoof(1.0, -1, 0.05), 0.05f, 0.0f, 1e-5f, "a rafter stands above the roof plane, uncut"},
      {onMainRoof(2.9, 3, 0.05), nan, 0.0f, 1e-5f, "a rafter beyond the long wall"},
      {house(2.6, -3, 0.5), nan, 0.0f, 0.0f, "wall post at the south-east corner"},
      {house(-2.6, 1, 2.5), nan, 0.0f, 0.0f, "wall post at q.y 1, above the side block"},
      {house(2.6, 5, 0.5), nan, 1.9f, 1e-5f, "no frame beyond q.y 3"},
      {house(0.6, 3.05, 1), 0.05f, 0.0f, 1e-5f, "end upright standing proud of the end wall"},
      {house(-0.6, -3.15, 1), 0.15f, 0.05f, 1e-5f, "just beyond the end upright"},
      {house(-4, 1.5, 1), nan, 0.0f, 0.0f, "side-block outer post"},
      {house(4, 2.5, 1), nan, 1.0f - 0.1f, 1e-5f, "no side post beyond q.y 1.5"},
      {house(2.0, 1, 2), static_cast<float>(2 * kSin05 - 1.5 * kCos05), 0.0f, 1e-5f,
       "lower cross beam hidden under the side roof"},
  };
  check(kTimberFrameHouse, 5, 4, rows);
}

TEST_F(Village, GabledHouse) {
  const float nan = NAN;
  const std::vector<Row> rows = {
      {{-9.5f, 7, 1}, 0.5f, nan, 1e-5f, "in the +x passage"},
      {{-9.5f, 7, 1.6f}, 0.0f, nan, 1e-5f, "just above the passage"},
      {{-9.84f, 6.83f, 1.22f}, 0.16f, nan, 1e-5f, "the warm light, 0.16 from the passage's inner wall"},
      {{-12.5f, 8.9f, 0.5f}, 0.5f, nan, 1e-5f, "the -x passage at the north wall"},
      {{-13.5f, 8.9f, 0.5f}, 0.0f, nan, 0.0f, "solid west of the -x passage"},
      {{-9.5f, 5.2f, 1}, 0.5f, nan, 1e-5f, "the +x passage at the south wall"},
      {{-9.5f, 10, 1}, 1.0f, nan, 1e-5f, "in line with the passage, outside the house"},
      {{-11, 7, 2}, 0.0f, nan, 0.0f, "solid between the passages"},
      {{-11, 7, 3.1f}, static_cast<float>(0.1 * kCos05), nan, 1e-5f, "0.1 above the ridge"},
      {{-8, 7, 4.9f}, 0.0f, nan, 0.0f, "inside the chimney, above the ridge"},
      {{-8, 7, 5.1f}, 0.1f, nan, 1e-5f, "above the chimney"},
      {{-14, 7, 4.9f}, static_cast<float>(1.9 * kCos05), nan, 1e-5f, "no chimney at the -x end"},
  };
  check(kGabledHouse, 5, -1, rows);
}

TEST_F(Village, RoofedPillar) {
  const std::vector<Row> rows = {
      {{-24.5f, 18.7f, 4.8f}, 0.5f, static_cast<float>(-0.1 * kCos04), 1e-5f, "inside the roof, over the pillar"},
      {{-24.5f, 18.7f, 5.0f}, 0.7f, static_cast<float>(0.1 * kCos04), 1e-5f, "0.1 above the ridge"},
      {{-24.5f, 18.7f, 4.15f}, 0.0f, 0.05f, 1e-5f, "in the pillar, 0.05 under the roof"},
      {{-23.45f, 18.7f, 4.3f}, 0.05f, -0.05f, 1e-5f, "in the roof's overhang"},
      {{-24.5f, 18.7f, -3.0f}, 0.0f, 7.2f, 1e-5f, "the pillar runs down to z -3.7"},
  };
  check(kRoofedPillar, 2, 1, rows);
}

TEST_F(Village, PlankPlatformsCarryExactlySixCrates) {
  const float nan = NAN;
  const std::vector<Row> rows = {
      {{-16.5f, 10.7f, 0.8f}, 1.5f, nan, 1e-5f, "east of the last crate"},
      {{-24.5f, 10.7f, 0.8f}, 1.5f, nan, 1e-5f, "west of the first crate"},
      {{-21.5f, 10.7f, 0.8f}, 0.5f, nan, 1e-5f, "midway between two crates"},
      {{-20.5f, 14.7f, 0.8f}, 3.5f, nan, 1e-5f, "between the slabs: no crate"},
      {{-22.5f, 10.7f, 0.8f}, 0.0f, nan, 0.0f, "west crate, south slab"},
      {{-20.5f, 18.7f, 0.8f}, 0.0f, nan, 0.0f, "middle crate, north slab"},
      {{-18.5f, 18.7f, 1.4f}, 0.1f, 0.9f, 1e-5f, "above the east crate, north slab"},
      {{-20.5f, 10.7f, 0.3f}, 0.0f, 0.0f, 0.0f, "crate sunk into the slab"},
      {{-16.4f, 10.7f, 0.3f}, nan, 0.1f, 1e-5f, "beyond the south slab's east end"},
      {{-24.5f, 14.7f, 0.3f}, nan, 0.0f, 0.0f, "in the plank"},
      {{-24.5f, 14.7f, 0.6f}, nan, 0.1f, 1e-5f, "above the plank"},
      {{-22.5f, 14.7f, 0.3f}, nan, 1.0f, 1e-5f, "the U is open towards +x"},
  };
  check(kPlankPlatforms, 5, 4, rows);
}

TEST_F(Village, LyingCylinders) {
  const std::vector<Row> rows = {
      {{-16.4f, 14.7f, 0.4f}, -0.7f, NAN, 1e-5f, "the east cylinder's axis"},
      {{-21.6f, 14.7f, 0.4f}, -0.7f, NAN, 1e-5f, "the west cylinder's axis"},
      {{-19, 13.2f, 0.4f}, -0.5f, NAN, 1e-5f, "the middle cylinder, 0.5 from its end"},
      {{-19, 17.7f, 0.4f}, 1.0f, NAN, 1e-5f, "1 beyond a flat end"},
      {{-19, 14.7f, 1.1f}, 0.0f, NAN, 1e-5f, "the top"},
      {{-13.8f, 14.7f, 0.4f}, 1.9f, NAN, 1e-5f, "no fourth cylinder"},
  };
  check(kLyingCylinders, 6, -1, rows);
}

TEST_F(Village, NineDomeHutsAtTheirAnchors) {
  struct Anchor { float x, y, z; };
  const Anchor anchors[] = {{-8.3f, 15.8f, 0}, {-1.2f, 11, -0.3f}, {-2, 7, 0},  {2.6f, 4.5f, 0}, {-7.6f, 1, 0},
                            {-20, 2, 0},       {-29, -0.3f, 0},    {36, -10, 0}, {42, -8, 0}};
  std::vector<Row> rows;
  for (const Anchor& a : anchors) {
    // Both dome arguments are -0.7 at 1.8 over the anchor, so the blend gives -0.7 + 1/2,
    // the dome's lowest value on its axis: a hut set 0.3 too high or low reads -0.14.
    rows.push_back({{a.x, a.y, a.z + 1.8f}, -0.2f, NAN, 2e-6f, "inside a dome"});
    rows.push_back({{a.x, a.y, a.z + 1.0f}, NAN, -1.0f, 2e-6f, "a post's axis, 1 below its top"});
  }
  check(kDomeHuts, 8, 7, rows);
}

}  // namespace
