// The round keeps on the driver: the ringed keep, its gatehouse with the
// portcullis grille and the beacon keep, each step alone (every slot reset to
// FAR), then through the whole scene where two slots share the same space.
// Expected values are worked out by hand from the keeps' dimensions, or in
// double precision here where a square root or a sine is involved.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "probe.h"
#include "step_probe.h"

namespace {

using namespace hollow::probe;

using Centre = std::vector<double>;
const Centre kRingedCentre = programVector("RINGED_KEEP_CENTRE");
const Centre kBeaconCentre = programVector("BEACON_KEEP_CENTRE");
const double kSector = 0.785398;
const double kHalfSector = 0.392699;

// A point in a keep's frame (q = p - centre) given as world coordinates.
Vec4 world(const Centre& centre, double x, double y, double z) {
  return at(centre[0] + x, centre[1] + y, centre[2] + z);
}

// In direction `direction` about a keep (from +y towards +x), `outward` from
// its axis and `across` to the side (towards larger direction), `height` above
// its centre.
Vec4 aboutKeep(const Centre& centre, double direction, double outward, double across, double height) {
  double s = std::sin(direction), c = std::cos(direction);
  return world(centre, across * c + outward * s, outward * c - across * s, height);
}

// In the gatehouse's frame u = q - (0, 15, 0).
Vec4 inGatehouse(double x, double y, double z) { return world(kRingedCentre, x, 15.0 + y, z); }

// The gable roof's value where it is the nearest surface.
double roofValue(double x, double z) { return std::fabs(x) * std::sin(0.5) + (z - 4.0) * std::cos(0.5); }

// World coordinates near 80 carry float steps of 8e-6 and the folds turn by
// the difference between SECTOR and pi/4 (3e-7 rad at radius 10), so values
// agree to well under this.
constexpr double kTolerance = 5e-5;

const StepProbe& steps() {
  static const StepProbe built(programSourcesUpTo("scene/keeps.glsl"), {
      {"addRingedKeep", {"SLOT_MASONRY"}},
      {"addGatehouse", {"SLOT_DARK_METAL"}},
      {"addBeaconKeep", {"SLOT_MASONRY"}},
  });
  return built;
}

TEST(Keeps, RingedKeepOpeningsTakeTheCoreWallOnTheirCentreLine) {
  const double k1 = kSector, k2 = 2.0 * kSector, k5 = 5.0 * kSector - 2.0 * M_PI;
  // Below the crown only the inner ring wall's core wall stands (radius 10.0 to 10.4);
  // the cut spans 10 to 12 from the axis.
  steps().check("addRingedKeep", kTolerance, {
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

TEST(Keeps, RingedKeepTurretsStandMidwayBetweenTheOpenings) {
  std::vector<StepRow> rows;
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
  steps().check("addRingedKeep", kTolerance, rows);
}

TEST(Keeps, GatePassageOpensBothRingWallsAtPlusAndMinusY) {
  const double besidePassage = std::hypot(2.0, 15.0) - 15.0 - 0.2;
  steps().check("addRingedKeep", kTolerance, {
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

TEST(Keeps, GatehouseIsAPassageUnderAGableRoof) {
  steps().check("addGatehouse", kTolerance, {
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

TEST(Keeps, GrilleHasBarsSlotsACrossBarAndSolidTop) {
  // In the plate (u.y = 0.8): bars 0.11 wide between slots 0.14 wide on a pitch of 0.25.
  steps().check("addGatehouse", kTolerance, {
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

TEST(Keeps, BeaconKeepRecessesAreBlind) {
  const double k2 = 2.0 * kSector;
  steps().check("addBeaconKeep", kTolerance, {
      {aboutKeep(kBeaconCentre, 0.0, 10.05, 0.0, 5.0), -0.05, "0 deg centre line: the back wall stands"},
      {aboutKeep(kBeaconCentre, k2, 10.05, 0.0, 9.5), -0.05, "90 deg centre line under the crown"},
      {aboutKeep(kBeaconCentre, M_PI, 10.05, 0.0, -20.0), -0.05, "180 deg, at the seam, far down"},
      {aboutKeep(kBeaconCentre, k2, 10.15, 0.0, 5.0), 0.05, "inside the recess, 0.05 from its back"},
      {aboutKeep(kBeaconCentre, -k2, 10.3, 0.0, 5.0), 0.2, "recess at -90 deg, 0.2 from its back"},
      {aboutKeep(kBeaconCentre, k2, 10.2, 0.0, 11.5), -0.2, "above the crown the wall stands"},
  });
}

TEST(Keeps, BeaconTurretTopsRiseByUnfoldedDirection) {
  // Each turret's top above the keep centre: 17 for the pair flanking +y, then 5
  // higher for each sector towards -y, whichever side of the y axis it stands.
  struct Turret { double degrees, top; };
  const Turret turrets[] = {{22.5, 17},   {-22.5, 17},  {67.5, 22},   {-67.5, 22},
                            {112.5, 27}, {-112.5, 27}, {157.5, 32}, {-157.5, 32}};
  std::vector<StepRow> rows;
  for (const Turret& t : turrets) {
    double direction = t.degrees * M_PI / 180.0;
    // 1 out from the turret's axis, on its crenel: 1.1 below the top is the band, 0.5 above it is open.
    rows.push_back({aboutKeep(kBeaconCentre, direction, 11.0, 0.0, t.top - 1.1), -0.4, "turret band"});
    rows.push_back({aboutKeep(kBeaconCentre, direction, 11.0, 0.0, t.top + 0.5), 0.5, "above the turret"});
    // 0.2 under a turret's top its band is solid; a top 5 lower would leave it open.
    rows.push_back({aboutKeep(kBeaconCentre, direction, 11.0, 0.0, t.top - 0.8), -0.2, "just under the top"});
  }
  rows.push_back({world(kBeaconCentre, 0.0, 1.0, 38.9), -0.4, "spire band, top at 40"});
  rows.push_back({world(kBeaconCentre, 0.0, 1.0, 40.5), 0.5, "above the spire"});
  rows.push_back({world(kBeaconCentre, 0.0, 0.0, 30.0), 0.8, "inside the hollow spire, on its axis"});
  steps().check("addBeaconKeep", kTolerance, rows);
}

// The gatehouse straddles the outer ring wall: above the passage both
// solids hold the same point, each in its own slot.
TEST(KeepsInScene, GatehouseAndRingWallKeepTheirOwnSlots) {
  Probe scene(programSourcesUpTo("scene/assembly.glsl"),
              "Slots slots; float d = sceneDistance(a.xyz, slots);"
              "return vec4(slots.d[SLOT_DARK_METAL], slots.d[SLOT_MASONRY], d, 0.0);");
  struct SceneRow {
    Vec4 p;
    double darkMetal, masonry;
    const char* what;
  };
  const SceneRow rows[] = {
      {inGatehouse(0.0, 0.0, 3.5), roofValue(0.0, 3.5), -0.2, "ring wall through the gatehouse above the passage"},
      {inGatehouse(0.125, 0.8, 2.0), 0.07, 1.0, "grille slot in the gate passage, 1 under its ceiling"},
  };
  std::vector<Case> cases;
  for (const SceneRow& row : rows) cases.push_back({row.p, {}});
  std::vector<Vec4> out = scene.run(cases);
  for (size_t i = 0; i < cases.size(); ++i) {
    EXPECT_NEAR(out[i].x, rows[i].darkMetal, kTolerance) << rows[i].what << ": dark metal";
    EXPECT_NEAR(out[i].y, rows[i].masonry, kTolerance) << rows[i].what << ": masonry";
    EXPECT_LE(out[i].z, std::min(rows[i].darkMetal, rows[i].masonry) + kTolerance) << rows[i].what << ": the union";
  }
}

}  // namespace
