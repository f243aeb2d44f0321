// The square fortress on the driver, its step alone (every slot reset to FAR):
// walls and arches, corner towers, platform, ramp, portal frames and the
// tunnels. Points are given in the fortress frame q = p - (61.2, -49.3, 0);
// expected values are worked out by hand from the fortress's dimensions, or
// in double precision here where a square root or a sine is involved.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "probe.h"

namespace {

using hollow::probe::Case;
using hollow::probe::Probe;
using hollow::probe::Vec4;

// Returns slot 10 and the lowest of the other ten, which must stay at FAR.
const char* const kBody = R"(
  for (int k = 0; k < 11; k++) slotDistance[k] = FAR;
  addSquareFortress(a.xyz);
  float others = FAR;
  for (int k = 0; k < 10; k++) others = min(others, slotDistance[k]);
  return vec4(slotDistance[10], others, 0.0, 0.0);
)";

struct Row {
  double x, y, z;  // fortress frame
  double expected;
  const char* what;
};

// The ramp's value where its slope is the nearest surface: 2 from the crest.
double rampValue(double fromCrest, double z) { return fromCrest * std::sin(0.785) + (z - 4.0) * std::cos(0.785); }

// A portal block's value outside its inner box of half-size 1.
double portalValue(double dx, double dy, double dz) { return std::sqrt(dx * dx + dy * dy + dz * dz) - 0.5; }

class Fortress : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    probe_ = new Probe(hollow::probe::programSourcesUpTo("scene/fortress.glsl"), kBody);
  }
  static void TearDownTestSuite() { delete probe_; }

  // World coordinates near 70 carry float steps of 8e-6; every value is a
  // few operations from there, so they agree to well under 5e-5.
  static void check(const std::vector<Row>& rows, double tolerance = 5e-5) {
    std::vector<Case> cases;
    for (const Row& row : rows) {
      cases.push_back({{static_cast<float>(61.2 + row.x), static_cast<float>(-49.3 + row.y),
                        static_cast<float>(row.z), 0.0f},
                       {}});
    }
    std::vector<Vec4> out = probe_->run(cases);
    for (size_t i = 0; i < rows.size(); ++i) {
      EXPECT_NEAR(out[i].x, rows[i].expected, tolerance)
          << rows[i].what << " at (" << rows[i].x << ", " << rows[i].y << ", " << rows[i].z << ")";
      EXPECT_EQ(out[i].y, 999.0f) << rows[i].what << ": another slot was written";
    }
  }
  static Probe* probe_;
};
Probe* Fortress::probe_ = nullptr;

TEST_F(Fortress, TunnelsRunBeneathEverythingAlongY) {
  // On a tunnel's centre line the value is the 1 to its side walls and ceiling.
  check({
      {5.0, 10.5, 1.0, 1.0, "+x tunnel through its portal frame"},
      {5.0, 10.0, 1.0, 1.0, "+x tunnel through the outer wall at +y"},
      {5.0, 6.0, 1.0, 1.0, "+x tunnel through the inner wall and under its corner tower"},
      {5.0, 0.0, 1.0, 1.0, "+x tunnel under the platform"},
      {5.0, -6.0, 1.0, 1.0, "+x tunnel through the inner wall at -y"},
      {5.0, -10.3, 1.0, 1.0, "+x tunnel out through the outer wall at -y"},
      {-5.0, 9.3, 1.0, 1.0, "-x tunnel inside its portal block"},
      {-5.0, -6.0, -20.0, 1.0, "-x tunnel has no floor of its own"},
      {5.0, 0.0, 2.5, -0.5, "the platform roofs the tunnel, 0.5 above its ceiling"},
      {10.0, 5.0, 1.0, -0.2, "the outer wall's +x side is not opened"},
      {4.7, 2.5, 1.5, 0.5, "the light in the +x tunnel, 0.5 below its ceiling"},
  });
}

TEST_F(Fortress, PortalFramesTheTunnelsPlusYMouths) {
  const double upright = portalValue(0.25, 0.2, 0.0);
  const double lintel = portalValue(0.0, 0.2, 0.25);
  check({
      {3.75, 10.5, 1.0, upright, "inner upright of the +x frame"},
      {6.25, 10.5, 1.0, upright, "outer upright of the +x frame"},
      {-3.75, 10.5, 1.0, upright, "inner upright of the -x frame"},
      {5.0, 10.5, 2.25, lintel, "lintel of the +x frame"},
      {5.0, 10.5, 1.9, 0.1, "under the lintel: open, 0.1 below the tunnel's ceiling"},
      {5.0, -10.5, 2.25, 0.3, "no frame at the -y mouth: 0.3 outside the outer wall's face"},
  });
}

TEST_F(Fortress, InnerWallArchesShowAboveThePlatform) {
  check({
      {0.0, 6.0, 2.0, -1.5, "inside the platform within the arch's circle"},
      {0.0, 6.0, 5.0, 1.5, "inside the arch, 1.5 above the platform"},
      {6.0, 0.0, 5.0, 1.5, "the +x side's arch"},
      {0.0, -6.0, 6.5, 0.5, "the -y side's arch, 0.5 under its crown"},
      {0.0, 6.0, 8.0, -0.4, "inner wall above the arch's crown"},
      {0.0, 6.0, 8.7, 0.2, "the crenel at the side's midpoint"},
      {0.5, 6.0, 8.7, -0.3, "the merlon beside it"},
      {3.9, 6.0, 3.8, -0.1, "within the arch's circle the corner tower's wall stands"},
  });
}

TEST_F(Fortress, CornerTowersAndWallsReachTheirTops) {
  check({
      {6.0, 8.0, 9.9, -0.4, "inner corner tower's band, top at 11"},
      {-6.0, 8.0, 11.5, 0.5, "above an inner corner tower"},
      {10.0, 12.0, 5.9, -0.4, "outer corner tower's band, top at 7"},
      {-12.0, -10.0, 7.5, 0.5, "above an outer corner tower"},
      {10.0, 12.0, 3.0, -0.2, "outer corner tower's core wall"},
      {10.5, 10.5, 1.0, 0.3, "open inside an outer corner tower, 0.3 from the wall"},
      {9.7, 9.2, 3.4, -0.1, "the platform fills the tower's inner quarter"},
      {-0.5, 10.0, 4.7, -0.3, "outer wall merlon beside the +y midpoint"},
      {3.0, -10.0, 4.7, 0.2, "outer wall crenel at a whole distance from the midpoint"},
  });
}

TEST_F(Fortress, RampClimbsThePlusYSideOnly) {
  check({
      {0.0, 12.0, 1.9, rampValue(2.0, 1.9), "on the ramp's centre line, inside"},
      {0.0, 12.0, 2.1, rampValue(2.0, 2.1), "on the ramp's centre line, above it"},
      {1.0, 13.0, 0.5, rampValue(3.0, 0.5), "near the ramp's foot"},
      {0.0, -12.0, 1.9, 1.6, "no ramp at -y: 1.6 outside the outer wall's parapet"},
      {12.0, 0.0, 1.9, 1.6, "no ramp at +x"},
      {-12.0, 0.0, 1.9, 1.6, "no ramp at -x"},
  });
}

}  // namespace
