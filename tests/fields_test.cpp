// The orchard, the rock field, the maze walls and the mesa structure on the
// driver, each step alone, at points worked out in double precision from each
// object's frame (its origin, its turn and its scale).
//
// The maze cells and field elements placed by the driver's sine-based hash are
// not pinned down: with the real hash the tests use always-filled and always-open
// cells, bounds and clamps. A second probe swaps in a constant hash of 1/2, which
// puts every field element on its cell's centre, to check the fields' frames.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "probe.h"
#include "reference_math.h"
#include "step_probe.h"

namespace {

using hollow::GlslSources;
using namespace hollow::probe;
using namespace hollow::reference;

GlslSources fieldSources() {
  // Only the toolkit, the frame, the slots and the field primitives are needed.
  return withoutFiles(programSourcesUpTo("scene/mesa.glsl"),
                                     {"scene/terrain.glsl", "scene/battlement.glsl", "scene/keeps.glsl",
                                      "scene/fortress.glsl", "scene/village.glsl"});
}

const std::vector<StepProbe::Step> kSteps = {
    {"addOrchardField", {"SLOT_FOLIAGE"}},
    {"addRockField", {"SLOT_GREY_STONE"}},
    {"addMazeWalls", {"SLOT_DARK_EARTH"}},
    {"addMesaStructure", {"SLOT_GOLD"}},
};

// The world point of a frame point: the frame is turned by t, so the world point is
// the frame point turned back by -t, then moved to the origin.
Vec4 fromFrame(Point origin, double turn, Point q) {
  double c = std::cos(-turn), s = std::sin(-turn);
  return at(origin.x + q.x * c - q.y * s, origin.y + q.x * s + q.y * c, origin.z + q.z);
}

const Point kOrchardOrigin{77, -32, 0}, kRockOrigin{30, -20, 0}, kMazeOrigin{0, 0, 0};
const Point kMesaOrigin = [] {
  const std::vector<double> origin = programVector("MESA_ORIGIN");
  return Point{origin[0], origin[1], origin[2]};
}();
const double kOrchardTurn = -0.8, kRockTurn = 3.14, kMazeTurn = -0.785, kMesaTurn = 0.1;

const StepProbe& probe() {
  static const StepProbe built(fieldSources(), kSteps);
  return built;
}

const StepProbe& half() {
  static const StepProbe built(fieldSources(), kSteps, {{"hash2", "float hash2(vec2 q) { return 0.5; }"}});
  return built;
}

// The step's slot at each point, every other slot staying at FAR.
std::vector<float> values(const StepProbe& probe, const std::string& step, const std::vector<Vec4>& points) {
  std::vector<float> out;
  for (const StepProbe::Result& r : probe.alone(step, points)) out.push_back(r.slots[0]);
  return out;
}

// Tolerance for world points far from the origin: 32-bit rounding of coordinates
// near 100 (about 1e-5) carried through the frame's turn.
const double kFarTolerance = 5e-5;

TEST(Fields, FieldElementsStandOnTheirScaledTurnedGrid) {
  // Under the constant hash every element sits on its cell's centre, 0.5 up in the
  // scaled frame: in world units, cells of 10/s with the sphere of radius 1/s centred
  // at 0.5/s. The orchard keeps a cap above 1/s over the centre; rocks are whole.
  std::vector<StepRow> rows;
  const int cells[][2] = {{0, 0}, {3, 1}, {0, 7}, {12, 4}, {25, 30}};
  for (const auto& cell : cells) {
    double i = cell[0], j = cell[1];
    double o = 10.0 / 1.5;
    Point centre{(i + 0.5) * o, (j + 0.5) * o, 0};
    rows.push_back({fromFrame(kOrchardOrigin, kOrchardTurn, {centre.x, centre.y, 1.5 / 1.5 + 0.05}), 0.05,
                    "orchard: 0.05 above a cap's top"});
    rows.push_back({fromFrame(kOrchardOrigin, kOrchardTurn, {centre.x, centre.y, 0.5 / 1.5}), -0.2 / 1.5,
                    "orchard: on a stem's axis"});
    rows.push_back({fromFrame(kOrchardOrigin, kOrchardTurn, {centre.x + 0.5, centre.y, -1.0}), 0.5 - 0.2 / 1.5,
                    "orchard: beside a stem, below the ground"});
  }
  half().check("addOrchardField", kFarTolerance, rows);
  rows.clear();
  for (const auto& cell : cells) {
    double o = 10.0 / 2.5;
    Point centre{(cell[0] + 0.5) * o, (cell[1] + 0.5) * o, 0};
    rows.push_back({fromFrame(kRockOrigin, kRockTurn, {centre.x, centre.y, 0.2 + 0.4 + 0.1}), 0.1,
                    "rocks: 0.1 above a rock"});
    rows.push_back({fromFrame(kRockOrigin, kRockTurn, {centre.x, centre.y + 0.3, 0.2}), -0.1,
                    "rocks: inside a rock, 0.1 from its side"});
    rows.push_back({fromFrame(kRockOrigin, kRockTurn, {centre.x, centre.y, -3.0}), -0.2 / 2.5,
                    "rocks: the stem goes on below the rock"});
  }
  half().check("addRockField", kFarTolerance, rows);
}

TEST(Fields, FieldsBehindTheirCornerReadTheCornerLine) {
  const float heights[] = {-2.0f, 0.3f, 0.9f, 4.0f};
  struct Field { const char* step; Point origin; double turn, scale; };
  const Field fields[] = {{"addOrchardField", kOrchardOrigin, kOrchardTurn, 1.5},
                          {"addRockField", kRockOrigin, kRockTurn, 2.5}};
  for (const Field& field : fields) {
    std::vector<Vec4> behind, corner;
    for (float z : heights)
      for (Point q : {Point{-3, -4, 0}, Point{-50, -0.5, 0}, Point{-0.5, -70, 0}}) {
        behind.push_back(fromFrame(field.origin, field.turn, {q.x, q.y, z}));
        corner.push_back({static_cast<float>(field.origin.x), static_cast<float>(field.origin.y), z});
      }
    std::vector<float> got = values(probe(), field.step, behind), want = values(probe(), field.step, corner);
    for (size_t i = 0; i < got.size(); ++i) {
      EXPECT_EQ(got[i], want[i]) << field.step << " behind its corner at height " << behind[i].z;
      // The corner cell's element stands at least 2 (scaled) from the corner each way.
      EXPECT_GT(want[i], (2.0 * std::sqrt(2.0) - 1.0) / field.scale - 1e-5) << "an element at the corner";
    }
  }
}

TEST(Fields, FieldElementsContinueFarFromTheCorner) {
  // With the real hash: over every point of the wedge, however far out, an element
  // stands in the point's own cell, so the value stays within the cell's reach, and
  // no element rises above its bound (orchard caps below 4/3, rocks below 0.8).
  std::vector<Vec4> orchard, rocks;
  for (int i = 0; i < 200; ++i) {
    double a = 3.0 + std::fmod(i * 37.3, 600.0), b = 3.0 + std::fmod(i * 91.7, 600.0);
    orchard.push_back(fromFrame(kOrchardOrigin, kOrchardTurn, {a, b, 3.0}));
    rocks.push_back(fromFrame(kRockOrigin, kRockTurn, {a, b, 3.0}));
  }
  for (float r : values(probe(), "addOrchardField", orchard)) {
    EXPECT_GE(r, 3.0 - 4.0 / 3.0 - 1e-4) << "an orchard cap above 4/3";
    EXPECT_LE(r, length2(8.0 * std::sqrt(2.0) / 1.5, 3.0)) << "no orchard element in reach";
  }
  for (float r : values(probe(), "addRockField", rocks)) {
    EXPECT_GE(r, 3.0 - 0.8 - 1e-4) << "a rock above 0.8";
    EXPECT_LE(r, length2(8.0 * std::sqrt(2.0) / 2.5, 3.0)) << "no rock in reach";
  }
}

TEST(Fields, MazeWallsInsideAndOutsideTheirBounds) {
  auto maze = [](double qx, double qy, double z) { return fromFrame(kMazeOrigin, kMazeTurn, {qx, qy, z}); };
  // (-105.75, 14.25) and (-96.75, 17.25) are centres of cells whose indices are both
  // odd (always filled); (-107.25, 15.75) that of a cell whose indices are both even.
  const std::vector<StepRow> rows = {
      {maze(-105.75, 14.25, 10), -0.75, "centre of a filled cell"},
      {maze(-105.75, 14.25, 16.9), -0.1, "0.1 under the wall tops"},
      {maze(-105.75, 14.25, 17.1), 0.1, "0.1 over the wall tops"},
      {maze(-105.75, 14.25, -400), -0.75, "no floor"},
      {maze(-105.75, 14.25, 30), 13.0, "above the walls"},
      {maze(-96.75, 17.25, 10), 2.25, "filled cell beyond the bound q.x = -99"},
      {maze(-105.75, 23.25, 10), 3.25, "filled cell beyond the bound q.y = 20"},
      {maze(-99.75, 17.25, 10), -0.75, "the filled cell inside the corner"},
      {maze(-1000.5 * 1.5, -500.5 * 1.5, 0), -0.75, "far out in the quarter-plane", 1e-3},
  };
  probe().check("addMazeWalls", kFarTolerance, rows);
  // The same two cells from world coordinates rounded to 0.001.
  probe().check("addMazeWalls", 1e-3, {
      {{-84.879f, -64.666f, 10}, -0.75, "the filled cell's centre in world terms"},
      {{-80.633f, -56.183f, 10}, 2.25, "the bounded cell in world terms"},
  });
  // A room's centre is 1.5 x 0.5 from a filled link, else 1.5 x 0.70711 from its corners.
  std::vector<Vec4> rooms;
  for (int i = 0; i < 6; ++i) rooms.push_back(maze(-107.25 - 3.0 * i, 15.75 - 3.0 * i, 10));
  for (float r : values(probe(), "addMazeWalls", rooms)) {
    bool linked = std::abs(r - 0.75) < 1e-4, closed = std::abs(r - 1.5 * 0.70711) < 1e-4;
    EXPECT_TRUE(linked || closed) << "a room's centre reads " << r;
  }
}

// A world point of the mesa structure from its frame.
Vec4 mesa(double x, double y, double z) { return fromFrame(kMesaOrigin, kMesaTurn, {x, y, z}); }

TEST(Fields, MesaStructureBoreTubeLatticeAndRamp) {
  const double tan08 = std::tan(0.8), sin08 = std::sin(0.8), cos08 = std::cos(0.8);
  // Height above the ramp's surface in its own turned frame.
  auto aboveRamp = [&](double y, double z) { return y * sin08 + (z - 5.0) * cos08; };
  double railSurface = 5.0 - 3.0 * tan08;
  double boreY = -0.3, boreZ = 5.0 - boreY * tan08;
  const std::vector<StepRow> rows = {
      {mesa(0, -0.5, 5), 1.0, "on the bore's axis behind the face"},
      {mesa(0, -8, 5.5), 0.5, "in the bore far behind the face, a tunnel through the ramp"},
      {mesa(0, 0.45, 5), 1.0, "in the tube's mouth"},
      {mesa(0, 0.25, 6.25), -0.25, "in the tube's wall"},
      {mesa(0, 0.7, 6.25), 0.2, "0.2 in front of the tube's end"},
      {mesa(0.85, boreY, boreZ), 1.0 - length2(0.85, boreZ - 5.0), "the bore cuts the rail near the face"},
      {mesa(5.75, -1, 0.75), -0.25, "lattice: a filled cell"},
      {mesa(5.75, -1, -1.25), 0.25, "lattice: a filled cell under the floor cut"},
      {mesa(5.75, 0.3, 0.75), 0.3, "lattice: in front of the face"},
      {mesa(14.75, -1, 0.75), length2(14.75, 0.75) - 14.0, "lattice: a filled cell outside the radius 14"},
      {mesa(0, 3, 1), aboveRamp(3, 1), "inside the ramp (about -0.635)"},
      {mesa(0, 3, 2.5), aboveRamp(3, 2.5), "0.4 over the ramp (about 0.410)"},
      {mesa(0, 4, -1.5), 0.5, "the ramp ends at world z 37"},
      {mesa(1, 3, railSurface), -0.2, "on a rail's axis"},
      {mesa(-1.3, 3, railSurface), 0.1, "0.1 beside a rail"},
  };
  probe().check("addMesaStructure", kFarTolerance, rows);
  // A lattice room's centre: 0.5 x 0.5 from a filled link or 0.5 x 0.70711 from the corners.
  std::vector<Vec4> rooms = {mesa(4.25, -1, 1.25), mesa(-4.75, -2, 2.25), mesa(8.25, -3, 6.25)};
  for (float r : values(probe(), "addMesaStructure", rooms)) {
    bool linked = std::abs(r - 0.25) < kFarTolerance, closed = std::abs(r - 0.5 * 0.70711) < kFarTolerance;
    EXPECT_TRUE(linked || closed) << "a lattice room's centre reads " << r;
  }
}

TEST(Fields, MesaDishFiguresMirroredAndTurned) {
  // Each figure's origin and its knob, which shows the figure's turn: in the mirrored
  // frame the figure stands at o turned by t, so its knob lies at o + its knob
  // position turned by -t; the -x partner is the mirror image.
  struct Figure { double x, y, z, turn; };
  const Figure figures[] = {{3, 2, 3, 0}, {7, 1.5, 2, 0.31}, {9, 1, 0, 0.93}};
  const double knobY = 1.4146, knobZ = 0.9422;
  // The figure in its own frame, as the program's dishFigure gives it.
  const Probe figure(programSourcesUpTo("scene/field_primitives.glsl"), "return vec4(dishFigure(a.xyz));");
  const double origin = figure.eval("", {0, 0, 0}).x;
  const double knob = figure.eval("", at(0, knobY, knobZ)).x;
  std::vector<StepRow> rows;
  for (const Figure& f : figures)
    for (double side : {1.0, -1.0}) {
      rows.push_back({mesa(side * f.x, f.y, f.z), origin, "a figure's origin"});
      double kx = knobY * std::sin(f.turn), ky = knobY * std::cos(f.turn);
      rows.push_back({mesa(side * (f.x + kx), f.y + ky, f.z + knobZ), knob, "a figure's knob"});
    }
  probe().check("addMesaStructure", kFarTolerance, rows);
}

}  // namespace
