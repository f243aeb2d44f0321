// The village's object steps on the driver, each alone: the slot values at the
// points where the shapes are known by hand, and that each step writes no slot
// but its own.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "probe.h"
#include "step_probe.h"

namespace {

using hollow::GlslSources;
using namespace hollow::probe;

GlslSources villageSources() {
  // The village needs only the toolkit, the frame, the slots and the field primitives.
  return withoutFiles(programSourcesUpTo("scene/village.glsl"),
                                     {"scene/terrain.glsl", "scene/battlement.glsl", "scene/keeps.glsl",
                                      "scene/fortress.glsl"});
}

const double kCos05 = std::cos(0.5), kSin05 = std::sin(0.5);
const double kCos04 = std::cos(0.4);

// 32-bit rounding of world points near x 40 and of the roof turns; rows that
// read 0 inside a box are exact.
constexpr double kTolerance = 1e-5;

const StepProbe& steps() {
  static const StepProbe built(villageSources(), {
      {"addTimberFrameHouse", {"SLOT_PLASTER", "SLOT_TIMBER"}},
      {"addGabledHouse", {"SLOT_PLASTER"}},
      {"addRoofedPillar", {"SLOT_MASONRY", "SLOT_DARK_METAL"}},
      {"addPlankPlatforms", {"SLOT_PLASTER", "SLOT_TIMBER"}},
      {"addLyingCylinders", {"SLOT_BRASS"}},
      {"addDomeHuts", {"SLOT_STRAW", "SLOT_GREY_STONE"}},
  });
  return built;
}

// World points of the timber-frame house from its own frame.
Vec4 house(double x, double y, double z) { return at(39.0 + x, -21.0 + y, z); }

// A point of the main roof's frame (along the slope from the ridge, height above
// the plane) in the house frame, on the +x side.
Vec4 onMainRoof(double along, double y, double above) {
  return house(along * kCos05 + above * kSin05, y, 4.4 - along * kSin05 + above * kCos05);
}

TEST(Village, TimberFrameHouse) {
  const std::vector<StepRow> rows = {
      {house(0, 0, 1), -1.5f, 0.5f, "centre: the side block's slab reads -1.5, the end upright 0.5 away"},
      {house(0, 0, 4.5), 0.1 * kCos05, kUnchecked, "0.1 above the main ridge"},
      {house(3.5, 2.8, 0.5), 0.9f, kUnchecked, "beyond the side block's y extent: the main wall 0.9 away"},
      {house(-3.5, 0, 0.5), -0.5f, kUnchecked, "in the side block's wing, 0.5 inside its outer wall"},
      {house(3.5, 0, 1.5), 3.5 * kSin05 - 2.0 * kCos05, kUnchecked, "just under the side roof"},
      {house(3, 0, 2), 3 * kSin05 - 1.5 * kCos05, kUnchecked, "just over the side roof"},
      {onMainRoof(1.0, -1, 0.05), 0.05f, 0.0f, "a rafter stands above the roof plane, uncut"},
      {onMainRoof(2.9, 3, 0.05), kUnchecked, 0.0f, "a rafter beyond the long wall"},
      {house(2.6, -3, 0.5), kUnchecked, 0.0f, "wall post at the south-east corner", 0.0},
      {house(-2.6, 1, 2.5), kUnchecked, 0.0f, "wall post at q.y 1, above the side block", 0.0},
      {house(2.6, 5, 0.5), kUnchecked, 1.9f, "no frame beyond q.y 3"},
      {house(0.6, 3.05, 1), 0.05f, 0.0f, "end upright standing proud of the end wall"},
      {house(-0.6, -3.15, 1), 0.15f, 0.05f, "just beyond the end upright"},
      {house(-4, 1.5, 1), kUnchecked, 0.0f, "side-block outer post", 0.0},
      {house(4, 2.5, 1), kUnchecked, 1.0f - 0.1f, "no side post beyond q.y 1.5"},
      {house(2.0, 1, 2), 2 * kSin05 - 1.5 * kCos05, 0.0f, "lower cross beam hidden under the side roof"},
  };
  steps().check("addTimberFrameHouse", kTolerance, rows);
}

TEST(Village, GabledHouse) {
  const std::vector<StepRow> rows = {
      {{-9.5f, 7, 1}, 0.5f, "in the +x passage"},
      {{-9.5f, 7, 1.6f}, 0.0f, "just above the passage"},
      {{-9.84f, 6.83f, 1.22f}, 0.16f, "the warm light, 0.16 from the passage's inner wall"},
      {{-12.5f, 8.9f, 0.5f}, 0.5f, "the -x passage at the north wall"},
      {{-13.5f, 8.9f, 0.5f}, 0.0f, "solid west of the -x passage", 0.0},
      {{-9.5f, 5.2f, 1}, 0.5f, "the +x passage at the south wall"},
      {{-9.5f, 10, 1}, 1.0f, "in line with the passage, outside the house"},
      {{-11, 7, 2}, 0.0f, "solid between the passages", 0.0},
      {{-11, 7, 3.1f}, 0.1 * kCos05, "0.1 above the ridge"},
      {{-8, 7, 4.9f}, 0.0f, "inside the chimney, above the ridge", 0.0},
      {{-8, 7, 5.1f}, 0.1f, "above the chimney"},
      {{-14, 7, 4.9f}, 1.9 * kCos05, "no chimney at the -x end"},
  };
  steps().check("addGabledHouse", kTolerance, rows);
}

TEST(Village, RoofedPillar) {
  const std::vector<StepRow> rows = {
      {{-24.5f, 18.7f, 4.8f}, 0.5f, -0.1 * kCos04, "inside the roof, over the pillar"},
      {{-24.5f, 18.7f, 5.0f}, 0.7f, 0.1 * kCos04, "0.1 above the ridge"},
      {{-24.5f, 18.7f, 4.15f}, 0.0f, 0.05f, "in the pillar, 0.05 under the roof"},
      {{-23.45f, 18.7f, 4.3f}, 0.05f, -0.05f, "in the roof's overhang"},
      {{-24.5f, 18.7f, -3.0f}, 0.0f, 7.2f, "the pillar runs down to z -3.7"},
  };
  steps().check("addRoofedPillar", kTolerance, rows);
}

TEST(Village, PlankPlatformsCarryExactlySixCrates) {
  const std::vector<StepRow> rows = {
      {{-16.5f, 10.7f, 0.8f}, 1.5f, kUnchecked, "east of the last crate"},
      {{-24.5f, 10.7f, 0.8f}, 1.5f, kUnchecked, "west of the first crate"},
      {{-21.5f, 10.7f, 0.8f}, 0.5f, kUnchecked, "midway between two crates"},
      {{-20.5f, 14.7f, 0.8f}, 3.5f, kUnchecked, "between the slabs: no crate"},
      {{-22.5f, 10.7f, 0.8f}, 0.0f, kUnchecked, "west crate, south slab", 0.0},
      {{-20.5f, 18.7f, 0.8f}, 0.0f, kUnchecked, "middle crate, north slab", 0.0},
      {{-18.5f, 18.7f, 1.4f}, 0.1f, 0.9f, "above the east crate, north slab"},
      {{-20.5f, 10.7f, 0.3f}, 0.0f, 0.0f, "crate sunk into the slab", 0.0},
      {{-16.4f, 10.7f, 0.3f}, kUnchecked, 0.1f, "beyond the south slab's east end"},
      {{-24.5f, 14.7f, 0.3f}, kUnchecked, 0.0f, "in the plank", 0.0},
      {{-24.5f, 14.7f, 0.6f}, kUnchecked, 0.1f, "above the plank"},
      {{-22.5f, 14.7f, 0.3f}, kUnchecked, 1.0f, "the U is open towards +x"},
  };
  steps().check("addPlankPlatforms", kTolerance, rows);
}

TEST(Village, LyingCylinders) {
  const std::vector<StepRow> rows = {
      {{-16.4f, 14.7f, 0.4f}, -0.7f, "the east cylinder's axis"},
      {{-21.6f, 14.7f, 0.4f}, -0.7f, "the west cylinder's axis"},
      {{-19, 13.2f, 0.4f}, -0.5f, "the middle cylinder, 0.5 from its end"},
      {{-19, 17.7f, 0.4f}, 1.0f, "1 beyond a flat end"},
      {{-19, 14.7f, 1.1f}, 0.0f, "the top"},
      {{-13.8f, 14.7f, 0.4f}, 1.9f, "no fourth cylinder"},
  };
  steps().check("addLyingCylinders", kTolerance, rows);
}

TEST(Village, NineDomeHutsAtTheirAnchors) {
  struct Anchor { double x, y, z; };
  const Anchor anchors[] = {{-8.3, 15.8, 0}, {-1.2, 11, -0.3}, {-2, 7, 0},  {2.6, 4.5, 0}, {-7.6, 1, 0},
                            {-20, 2, 0},     {-29, -0.3, 0},  {36, -10, 0}, {42, -8, 0}};
  std::vector<StepRow> rows;
  for (const Anchor& a : anchors) {
    // Both dome arguments are -0.7 at 1.8 over the anchor, so the blend gives -0.7 + 1/2,
    // the dome's lowest value on its axis: a hut set 0.3 too high or low reads -0.14.
    rows.push_back({at(a.x, a.y, a.z + 1.8), -0.2f, kUnchecked, "inside a dome"});
    rows.push_back({at(a.x, a.y, a.z + 1.0), kUnchecked, -1.0f, "a post's axis, 1 below its top"});
  }
  steps().check("addDomeHuts", 2e-6, rows);
}

}  // namespace
