// The round keeps on the driver: the ringed keep, its gatehouse with the
// portcullis grille and the beacon keep, each step alone (every slot reset to
// FAR), then through the whole scene where two slots share the same space.
// Expected values are worked out by hand from the keeps' dimensions, or in
// double precision here where a square root or a sine is involved.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "probe.h"
#include "reference_math.h"

namespace {

using hollow::probe::Case;
using hollow::probe::Probe;
using hollow::probe::Vec4;
using hollow::reference::Point;

// One step alone, chosen by b.x. Returns its own slot and the lowest of the
// other ten, which must stay at FAR.
const char* const kStepBody = R"(
  for (int k = 0; k < 11; k++) slotDistance[k] = FAR;
  int own = 2;
  if (b.x == 0.0) addRingedKeep(a.xyz);
  if (b.x == 1.0) { addGatehouse(a.xyz); own = 1; }
  if (b.x == 2.0) addBeaconKeep(a.xyz);
  float mine = FAR;
  float others = FAR;
  for (int k = 0; k < 11; k++) {
    if (k == own) mine = slotDistance[k];
    else others = min(others, slotDistance[k]);
  }
  return vec4(mine, others, 0.0, 0.0);
)";

const char* const kSceneBody = R"(
  float d = sceneDistance(a.xyz);
  return vec4(slotDistance[1], slotDistance[2], d, 0.0);
)";

enum Step { kRingedKeep, kGatehouse, kBeaconKeep };

const double kRingedCentre[3] = {-27.4, -58.9, 14.7};
const double kBeaconCentre[3] = {28.0, -78.3, 9.3};
const double kSector = 0.785398;
const double kHalfSector = 0.392699;

// A point in a keep's frame (q = p - centre) given as world coordinates.
Point world(const double centre[3], double x, double y, double z) {
  return {centre[0] + x, centre[1] + y, centre[2] + z};
}

// In direction `direction` about a keep (from +y towards +x), `outward` from
// its axis and `across` to the side (towards larger direction), `height` above
// its centre.
Point aboutKeep(const double centre[3], double direction, double outward, double across, double height) {
  double s = std::sin(direction), c = std::cos(direction);
  return world(centre, across * c + outward * s, outward * c - across * s, height);
}

// In the gatehouse's frame u = q - (0, 15, 0).
Point inGatehouse(double x, double y, double z) { return world(kRingedCentre, x, 15.0 + y, z); }

struct Row {
  Point p;
  double expected;
  const char* what;
};

// The gable roof's value where it is the nearest surface.
double roofValue(double x, double z) { return std::fabs(x) * std::sin(0.5) + (z - 4.0) * std::cos(0.5); }

class Keeps : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    step_ = new Probe(hollow::probe::programSourcesUpTo("scene/keeps.glsl"), kStepBody);
  }
  static void TearDownTestSuite() { delete step_; }

  // World coordinates near 80 carry float steps of 8e-6 and the folds turn
  // by the difference between SECTOR and pi/4 (3e-7 rad at radius 10), so
  // values agree to well under 5e-5.
  static void check(Step step, const std::vector<Row>& rows, double tolerance = 5e-5) {
    std::vector<Case> cases;
    for (const Row& row : rows) {
      cases.push_back({{static_cast<float>(row.p.x), static_cast<float>(row.p.y), static_cast<float>(row.p.z), 0.0f},
                       {static_cast<float>(step), 0, 0, 0}});
    }
    std::vector<Vec4> out = step_->run(cases);
    for (size_t i = 0; i < rows.size(); ++i) {
      EXPECT_NEAR(out[i].x, rows[i].expected, tolerance) << rows[i].what;
      EXPECT_EQ(out[i].y, 999.0f) << rows[i].what << ": another slot was written";
    }
  }
  static Probe* step_;
};
Probe* Keeps::step_ = nullptr;

TEST_F(Keeps, RingedKeepOpeningsTakeTheCoreWallOnTheirCentreLine) {
  const double k1 = kSector, k2 = 2.0 * kSector, k5 = 5.0 * kSector - 2.0 * M_PI;
  // Below the crown only the inner ring wall's core wall stands (radius 10.0 to 10.4);
  // the cut spans 10 to 12 from the axis.
  check(kRingedKeep, {
      {aboutKeep(kRingedCentre, k1, 10.2, 0.0, 5.0), 0.2, "45 deg centre line, mid wall: 0.2 inside the cut"},
      {aboutKeep(kRingedCentre, k2, 10.05, 0.0, 8.0), 0.05, "90 deg centre line: 0.05 beyond the cut's inner plane"},
      {aboutKeep(kRingedCentre, k5, 10.35, 0.0, 0.0), 0.35, "-135 deg centre line at the core wall's outer side"},
      {aboutKeep(kRingedCentre, k2, 9.995, 0.5, 5.0), -0.005, "0.5 to the side: inside the remaining shell"},
      {aboutKeep(kRingedCentre, -k1, 9.995, -0.5, 5.0), -0.005, "shell on the other side of -45 deg"},
      {aboutKeep(kRingedCentre, k1, 10.2, 0.0, 11.5), -0.2, "above the arch's crown the core wall stands"},
      {aboutKeep(kRingedCentre, k1, 10.2, 0.0, -30.0), 0.2, "the opening runs down without end"},
      {aboutKeep(kRingedCentre, k2, 15.0, 0.0, 1.0), -0.2, "the outer ring wall has no opening at 90 deg"},
      {aboutKeep(kRingedCentre, k1, 15.0, 0.0, 1.0), -0.2, "nor at 45 deg"},
  });
}

TEST_F(Keeps, RingedKeepTurretsStandMidwayBetweenTheOpenings) {
  std::vector<Row> rows;
  for (int k = 0; k < 8; ++k) {
    double direction = kHalfSector + k * kSector;
    std::string n = std::to_string(k);
    // 1 out from each turret's axis: its core wall below the parapet, its band 1.1 below its top.
    rows.push_back({aboutKeep(kRingedCentre, direction, 16.0, 0.0, 5.0), -0.2, "outer turret core wall"});
    rows.push_back({aboutKeep(kRingedCentre, direction, 16.0, 0.0, 8.9), -0.4, "outer turret band, top at 10"});
    rows.push_back({aboutKeep(kRingedCentre, direction, 11.0, 0.0, 15.0), -0.2, "inner turret core wall"});
    rows.push_back({aboutKeep(kRingedCentre, direction, 11.0, 0.0, 18.9), -0.4, "inner turret band, top at 20"});
  }
  rows.push_back({world(kRingedCentre, 0.0, 0.0, 5.0), 8.8, "on the keep's axis: 8.8 from the inner turrets"});
  check(kRingedKeep, rows);
}

TEST_F(Keeps, GatePassageOpensBothRingWallsAtPlusAndMinusY) {
  const double besidePassage = std::hypot(2.0, 15.0) - 15.0 - 0.2;
  check(kRingedKeep, {
      {world(kRingedCentre, 0.0, 15.0, 1.0), 1.5, "outer ring wall at +y, 1.5 from the passage's sides"},
      {world(kRingedCentre, 0.0, -15.0, 1.0), 1.5, "outer ring wall at -y"},
      {world(kRingedCentre, 0.0, 10.2, 1.0), 1.5, "inner ring wall at +y"},
      {world(kRingedCentre, 0.0, -10.2, 1.0), 1.5, "inner ring wall at -y"},
      {world(kRingedCentre, 0.0, 15.0, -20.0), 1.5, "the passage has no floor of its own"},
      {world(kRingedCentre, 0.0, 15.0, 4.0), -0.2, "outer ring wall above the passage at +y"},
      {world(kRingedCentre, 0.0, -15.0, 4.0), -0.2, "outer ring wall above the passage at -y"},
      {world(kRingedCentre, 0.0, 10.2, 4.0), 0.2, "above the passage the +y arched opening goes on"},
      {world(kRingedCentre, 0.0, -10.2, 4.0), 0.2, "and the -y one"},
      {world(kRingedCentre, 2.0, 15.0, 1.0), besidePassage, "outer ring wall beside the passage"},
  });
}

TEST_F(Keeps, GatehouseIsAPassageUnderAGableRoof) {
  check(kGatehouse, {
      {inGatehouse(0.0, 0.0, 1.0), 0.7, "in the passage, 0.7 from the grille plate"},
      {inGatehouse(0.0, -0.9, 1.0), 1.2, "in the passage on the keep's side, 1.2 from the side walls"},
      {inGatehouse(0.0, 0.0, -30.0), 0.7, "the passage runs down to the terrain"},
      {inGatehouse(1.4, 0.0, 1.0), -0.2, "inside a side wall"},
      {inGatehouse(-1.4, 0.0, -30.0), -0.2, "the side walls have no bottom"},
      {inGatehouse(0.0, 0.0, 3.9), roofValue(0.0, 3.9), "under the ridge"},
      {inGatehouse(1.5, 0.0, 3.0), -0.1, "under the eaves, 0.1 inside the side face"},
      {inGatehouse(1.5, 0.0, 3.5), roofValue(1.5, 3.5), "above the roof slope"},
  });
}

TEST_F(Keeps, GrilleHasBarsSlotsACrossBarAndSolidTop) {
  // In the plate (u.y = 0.8): bars 0.11 wide between slots 0.14 wide on a pitch of 0.25.
  check(kGatehouse, {
      {inGatehouse(0.0, 0.8, 2.0), -0.055, "centre bar"},
      {inGatehouse(0.125, 0.8, 2.0), 0.07, "slot at 0.125"},
      {inGatehouse(0.25, 0.8, 2.0), -0.055, "bar at 0.25"},
      {inGatehouse(0.875, 0.8, 2.0), 0.07, "outermost slot at 0.875"},
      {inGatehouse(-0.625, 0.8, 2.0), 0.07, "slot at -0.625"},
      {inGatehouse(1.0, 0.8, 2.0), -0.055, "solid edge beyond the last slot"},
      {inGatehouse(0.125, 0.8, -10.0), 0.07, "the slots run down to the terrain"},
      {inGatehouse(0.0, 0.8, 1.0), -0.1, "cross bar over a bar"},
      {inGatehouse(0.125, 0.8, 1.0), -0.1, "cross bar over a slot"},
      {inGatehouse(0.0, 0.8, 3.05), -0.055, "under the roof over a bar"},
      {inGatehouse(0.125, 0.8, 3.05), -0.05, "under the roof, 0.05 above a slot's top"},
      {inGatehouse(0.125, 0.6, 2.0), 0.1, "in front of the plate, 0.1 from it"},
  });
}

TEST_F(Keeps, BeaconKeepRecessesAreBlind) {
  const double k2 = 2.0 * kSector;
  check(kBeaconKeep, {
      {aboutKeep(kBeaconCentre, 0.0, 10.05, 0.0, 5.0), -0.05, "0 deg centre line: the back wall stands"},
      {aboutKeep(kBeaconCentre, k2, 10.05, 0.0, 9.5), -0.05, "90 deg centre line under the crown"},
      {aboutKeep(kBeaconCentre, M_PI, 10.05, 0.0, -20.0), -0.05, "180 deg, at the seam, far down"},
      {aboutKeep(kBeaconCentre, k2, 10.15, 0.0, 5.0), 0.05, "inside the recess, 0.05 from its back"},
      {aboutKeep(kBeaconCentre, -k2, 10.3, 0.0, 5.0), 0.2, "recess at -90 deg, 0.2 from its back"},
      {aboutKeep(kBeaconCentre, k2, 10.2, 0.0, 11.5), -0.2, "above the crown the wall stands"},
  });
}

TEST_F(Keeps, BeaconTurretTopsRiseByUnfoldedDirection) {
  std::vector<Row> rows;
  for (int k = 0; k < 8; ++k) {
    double direction = kHalfSector + k * kSector;
    double unfolded = std::atan2(std::sin(direction), std::cos(direction));
    double top = 17.0 + 5.0 * std::floor(std::fabs(unfolded) / kSector);
    // 1 out from the turret's axis, on its crenel: 1.1 below the top is the band, 0.5 above it is open.
    rows.push_back({aboutKeep(kBeaconCentre, direction, 11.0, 0.0, top - 1.1), -0.4, "turret band"});
    rows.push_back({aboutKeep(kBeaconCentre, direction, 11.0, 0.0, top + 0.5), 0.5, "above the turret"});
  }
  std::vector<Row> spot = {
      {aboutKeep(kBeaconCentre, kHalfSector, 11.0, 0.0, 17.5), 0.5, "+22.5 deg tops out at 17"},
      {aboutKeep(kBeaconCentre, -kHalfSector, 11.0, 0.0, 17.5), 0.5, "-22.5 deg tops out at 17"},
      {aboutKeep(kBeaconCentre, M_PI - kHalfSector, 11.0, 0.0, 30.9), -0.4, "+157.5 deg reaches 32"},
      {aboutKeep(kBeaconCentre, kHalfSector - M_PI, 11.0, 0.0, 30.9), -0.4, "-157.5 deg reaches 32"},
      {world(kBeaconCentre, 0.0, 1.0, 38.9), -0.4, "spire band, top at 40"},
      {world(kBeaconCentre, 0.0, 1.0, 40.5), 0.5, "above the spire"},
      {world(kBeaconCentre, 0.0, 0.0, 30.0), 0.8, "inside the hollow spire, on its axis"},
  };
  rows.insert(rows.end(), spot.begin(), spot.end());
  check(kBeaconKeep, rows);
}

// The gatehouse straddles the outer ring wall: above the passage both
// solids hold the same point, each in its own slot.
TEST(KeepsInScene, GatehouseAndRingWallKeepTheirOwnSlots) {
  Probe scene(hollow::probe::programSourcesUpTo("scene/assembly.glsl"), kSceneBody);
  struct SceneRow {
    Point p;
    double slot1, slot2;
    const char* what;
  };
  const SceneRow rows[] = {
      {inGatehouse(0.0, 0.0, 3.5), roofValue(0.0, 3.5), -0.2, "ring wall through the gatehouse above the passage"},
      {inGatehouse(0.125, 0.8, 2.0), 0.07, 1.0, "grille slot in the gate passage, 1 under its ceiling"},
  };
  std::vector<Vec4> in;
  for (const SceneRow& row : rows) {
    in.push_back({static_cast<float>(row.p.x), static_cast<float>(row.p.y), static_cast<float>(row.p.z), 0.0f});
  }
  std::vector<Vec4> out = scene.run(in);
  for (size_t i = 0; i < in.size(); ++i) {
    EXPECT_NEAR(out[i].x, rows[i].slot1, 5e-5) << rows[i].what << ": slot 1";
    EXPECT_NEAR(out[i].y, rows[i].slot2, 5e-5) << rows[i].what << ": slot 2";
    EXPECT_LE(out[i].z, std::min(rows[i].slot1, rows[i].slot2) + 5e-5) << rows[i].what << ": the union";
  }
}

}  // namespace
