// The square fortress on the driver, its step alone (every slot reset to FAR):
// walls and arches, corner towers, platform, ramp, portal frames and the
// tunnels. Points are given in the fortress frame q = p - FORTRESS_CENTRE;
// expected values are worked out by hand from the fortress's dimensions, or
// in double precision here where a square root or a sine is involved.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "probe.h"
#include "step_probe.h"

namespace {

using namespace hollow::probe;

// The ramp's value where its slope is the nearest surface: 2 from the crest.
double rampValue(double fromCrest, double z) { return fromCrest * std::sin(0.785) + (z - 4.0) * std::cos(0.785); }

// A portal block's value outside its inner box of half-size 1.
double portalValue(double dx, double dy, double dz) { return std::sqrt(dx * dx + dy * dy + dz * dz) - 0.5; }

// A world point from the fortress frame.
Vec4 fortress(double x, double y, double z) {
  static const std::vector<double> centre = programVector("FORTRESS_CENTRE");
  return at(centre[0] + x, centre[1] + y, centre[2] + z);
}

// World coordinates near 70 carry float steps of 8e-6; every value is a few
// operations from there, so they agree to well under this.
constexpr double kTolerance = 5e-5;

const StepProbe& steps() {
  static const StepProbe built(programSourcesUpTo("scene/fortress.glsl"),
                               {{"addSquareFortress", {"SLOT_DARK_EARTH"}}});
  return built;
}

void check(const std::vector<StepRow>& rows) { steps().check("addSquareFortress", kTolerance, rows); }

TEST(Fortress, TunnelsRunBeneathEverythingAlongY) {
  // On a tunnel's centre line the value is the 1 to its side walls and ceiling.
  check({
      {fortress(5.0, 10.5, 1.0), 1.0, "+x tunnel through its portal frame"},
      {fortress(5.0, 10.0, 1.0), 1.0, "+x tunnel through the outer wall at +y"},
      {fortress(5.0, 6.0, 1.0), 1.0, "+x tunnel through the inner wall and under its corner tower"},
      {fortress(5.0, 0.0, 1.0), 1.0, "+x tunnel under the platform"},
      {fortress(5.0, -6.0, 1.0), 1.0, "+x tunnel through the inner wall at -y"},
      {fortress(5.0, -10.3, 1.0), 1.0, "+x tunnel out through the outer wall at -y"},
      {fortress(-5.0, 9.3, 1.0), 1.0, "-x tunnel inside its portal block"},
      {fortress(-5.0, -6.0, -20.0), 1.0, "-x tunnel has no floor of its own"},
      {fortress(5.0, 0.0, 2.5), -0.5, "the platform roofs the tunnel, 0.5 above its ceiling"},
      {fortress(10.0, 5.0, 1.0), -0.2, "the outer wall's +x side is not opened"},
      {fortress(4.7, 2.5, 1.5), 0.5, "the light in the +x tunnel, 0.5 below its ceiling"},
  });
}

TEST(Fortress, PortalFramesTheTunnelsPlusYMouths) {
  const double upright = portalValue(0.25, 0.2, 0.0);
  const double lintel = portalValue(0.0, 0.2, 0.25);
  check({
      {fortress(3.75, 10.5, 1.0), upright, "inner upright of the +x frame"},
      {fortress(6.25, 10.5, 1.0), upright, "outer upright of the +x frame"},
      {fortress(-3.75, 10.5, 1.0), upright, "inner upright of the -x frame"},
      {fortress(5.0, 10.5, 2.25), lintel, "lintel of the +x frame"},
      {fortress(5.0, 10.5, 1.9), 0.1, "under the lintel: open, 0.1 below the tunnel's ceiling"},
      {fortress(5.0, -10.5, 2.25), 0.3, "no frame at the -y mouth: 0.3 outside the outer wall's face"},
  });
}

TEST(Fortress, InnerWallArchesShowAboveThePlatform) {
  check({
      {fortress(0.0, 6.0, 2.0), -1.5, "inside the platform within the arch's circle"},
      {fortress(0.0, 6.0, 5.0), 1.5, "inside the arch, 1.5 above the platform"},
      {fortress(6.0, 0.0, 5.0), 1.5, "the +x side's arch"},
      {fortress(0.0, -6.0, 6.5), 0.5, "the -y side's arch, 0.5 under its crown"},
      {fortress(0.0, 6.0, 8.0), -0.4, "inner wall above the arch's crown"},
      {fortress(0.0, 6.0, 8.7), 0.2, "the crenel at the side's midpoint"},
      {fortress(0.5, 6.0, 8.7), -0.3, "the merlon beside it"},
      {fortress(3.9, 6.0, 3.8), -0.1, "within the arch's circle the corner tower's wall stands"},
  });
}

TEST(Fortress, CornerTowersAndWallsReachTheirTops) {
  check({
      {fortress(6.0, 8.0, 9.9), -0.4, "inner corner tower's band, top at 11"},
      {fortress(-6.0, 8.0, 11.5), 0.5, "above an inner corner tower"},
      {fortress(10.0, 12.0, 5.9), -0.4, "outer corner tower's band, top at 7"},
      {fortress(-12.0, -10.0, 7.5), 0.5, "above an outer corner tower"},
      {fortress(10.0, 12.0, 3.0), -0.2, "outer corner tower's core wall"},
      {fortress(10.5, 10.5, 1.0), 0.3, "open inside an outer corner tower, 0.3 from the wall"},
      {fortress(9.7, 9.2, 3.4), -0.1, "the platform fills the tower's inner quarter"},
      {fortress(-0.5, 10.0, 4.7), -0.3, "outer wall merlon beside the +y midpoint"},
      {fortress(3.0, -10.0, 4.7), 0.2, "outer wall crenel at a whole distance from the midpoint"},
  });
}

TEST(Fortress, RampClimbsThePlusYSideOnly) {
  check({
      {fortress(0.0, 12.0, 1.9), rampValue(2.0, 1.9), "on the ramp's centre line, inside"},
      {fortress(0.0, 12.0, 2.1), rampValue(2.0, 2.1), "on the ramp's centre line, above it"},
      {fortress(1.0, 13.0, 0.5), rampValue(3.0, 0.5), "near the ramp's foot"},
      {fortress(0.0, -12.0, 1.9), 1.6, "no ramp at -y: 1.6 outside the outer wall's parapet"},
      {fortress(12.0, 0.0, 1.9), 1.6, "no ramp at +x"},
      {fortress(-12.0, 0.0, 1.9), 1.6, "no ramp at -x"},
  });
}

}  // namespace
