// The battlement primitives on the driver: the straight wall's profile band by
// band, and the ring built from it, against values worked out by hand from
// the wall's dimensions (parapet 0.8 thick, core wall 0.4, merlons 0.6 long
// on a pitch of 1, a crenel on every whole x).
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "probe.h"
#include "value_table.h"

namespace {

using namespace hollow::probe;

const Probe& probe() {
  static const Probe built(programSourcesUpTo("scene/battlement.glsl"), {
      {"battlementProfile", "return vec4(battlementProfile(a.xyz));"},
      {"ringParapet", "return vec4(ringParapet(a.xyz, a.w));"},  // a.w: the radius
  });
  return built;
}

// Every value is a few float operations on numbers below 50, so 32-bit
// rounding stays far under the tolerances.
TEST(Battlement, ProfileBandByBand) {
  checkValues(probe(), "battlementProfile", 1e-5, {
      {{0.5f, 0.0f, -0.3f}, -0.3f, "inside a merlon, 0.3 below its top and from its ends"},
      {{0.0f, 0.0f, -0.3f}, 0.2f, "in a crenel, 0.2 from the merlons on both sides"},
      {{-0.1f, 0.0f, -0.3f}, 0.1f, "in the crenel at x = 0, 0.1 from the merlon ending at -0.2"},
      {{-0.5f, 0.0f, -0.3f}, -0.3f, "merlons centred on n + 0.5 for negative x too"},
      {{17.5f, 0.1f, -0.3f}, -0.3f, "a merlon 17 pitches along"},
      {{0.0f, 0.0f, -1.1f}, -0.4f, "middle of the parapet band under a crenel"},
      {{0.0f, 0.3f, -1.8f}, 0.1f, "recess between two corbels, 0.1 from the core wall"},
      {{0.5f, 0.3f, -1.8f}, -0.1f, "inside a corbel, 0.1 from its face"},
      {{0.0f, -0.3f, -1.8f}, 0.1f, "recess on the other face"},
      {{0.5f, 0.0f, 0.5f}, 0.5f, "above a merlon"},
      {{0.5f, 0.6f, -1.1f}, 0.2f, "outside the parapet's face"},
  });
}

TEST(Battlement, CoreWallHasNoBottom) {
  checkValues(probe(), "battlementProfile", 1e-5, {
      {{0.0f, 0.0f, -100.0f}, -0.2f, "core wall under a crenel"},
      {{0.5f, 0.0f, -100.0f}, -0.2f, "core wall under a merlon"},
      {{-3.7f, 0.0f, -100.0f}, -0.2f, "core wall at negative x"},
      {{12.25f, 0.0f, -100.0f}, -0.2f, "core wall 12 pitches along"},
      {{0.25f, 0.5f, -40.0f}, 0.3f, "0.3 outside the core wall's face"},
  });
}

// Points on a ring given by direction (from +y towards +x) and radial offset.
Vec4 onRing(double radius, double direction, double offset, double z) {
  double r = radius + offset;
  return {static_cast<float>(r * std::sin(direction)), static_cast<float>(r * std::cos(direction)),
          static_cast<float>(z), static_cast<float>(radius)};
}

// The merlon test at arc length s along the centre line, at height -0.3 on it.
float crenelTopValue(double s) {
  double m = s - std::floor(s);
  return static_cast<float>(std::max(-0.3, std::fabs(m - 0.5) - 0.3));
}

TEST(Battlement, RingCountsArcLengthFromPlusYTowardsPlusX) {
  const double quarter = M_PI / 2.0;
  checkValues(probe(), "ringParapet", 2e-5, {
      {{0.0f, 15.0f, -1.1f, 15.0f}, -0.4f, "in the band on the +y side of the radius-15 ring"},
      {{0.0f, 15.0f, -0.3f, 15.0f}, 0.2f, "a crenel is centred on +y"},
      {onRing(15.0, quarter, 0.0, -0.3), crenelTopValue(15.0 * quarter), "+x side: arc length 15 pi / 2"},
      {onRing(15.0, -quarter, 0.0, -0.3), crenelTopValue(-15.0 * quarter), "-x side mirrors +x"},
      {onRing(10.2, 0.5 / 10.2, 0.0, -0.3), -0.3f, "the first merlon towards +x, centred at arc 0.5"},
      {onRing(10.2, 0.0, 0.3, -1.8), 0.1f, "radial offset is the profile's y: outer recess"},
      {onRing(10.2, 0.0, -0.3, -1.8), 0.1f, "inner recess"},
      {onRing(2.0, 2.0, 0.0, -50.0), -0.2f, "the ring's core wall has no bottom"},
      {onRing(15.0, M_PI - 0.001, 0.0, -0.3), crenelTopValue(15.0 * (M_PI - 0.001)),
       "at the -y seam from the +x side: the wide crenel"},
      {onRing(15.0, -M_PI + 0.001, 0.0, -0.3), crenelTopValue(-15.0 * (M_PI - 0.001)),
       "at the -y seam from the -x side"},
  });
}

TEST(Battlement, RingIsFiniteOnItsAxis) {
  // On the axis the radial offset is -radius whatever the angle: 0.6 outside
  // the parapet's inner face, 0.8 outside the core wall's.
  checkValues(probe(), "ringParapet", 1e-5, {
      {{0.0f, 0.0f, -0.3f, 1.0f}, 0.6f, "axis of a radius-1 turret at merlon height"},
      {{0.0f, 0.0f, -5.0f, 1.0f}, 0.8f, "axis of a radius-1 turret below its parapet"},
      {{0.0f, 0.0f, -5.0f, 2.0f}, 1.8f, "axis of a radius-2 tower"},
  });
}

}  // namespace
