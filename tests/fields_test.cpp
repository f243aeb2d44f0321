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

namespace {

using hollow::GlslSources;
using hollow::probe::Case;
using hollow::probe::Probe;
using hollow::probe::Vec4;
using hollow::reference::dishFigure;
using hollow::reference::length2;
using hollow::reference::length3;
using hollow::reference::Point;
using hollow::reference::smoothMax;
using hollow::reference::smoothMin;

// Runs the step chosen by b.x from all slots at FAR and returns its slot and the
// lowest of the other ten.
const char* const kBody = R"(
  for (int k = 0; k < 11; k++) slotDistance[k] = FAR;
  int slot = 9;
  if (b.x == 0.0) addOrchardField(a.xyz);
  if (b.x == 1.0) { addRockField(a.xyz); slot = 7; }
  if (b.x == 2.0) { addMazeWalls(a.xyz); slot = 10; }
  if (b.x == 3.0) { addMesaStructure(a.xyz); slot = 3; }
  float own = FAR;
  float others = FAR;
  for (int k = 0; k < 11; k++) {
    if (k == slot) own = slotDistance[k];
    else others = min(others, slotDistance[k]);
  }
  return vec4(own, others, 0.0, 0.0);
)";

enum Step { kOrchard, kRocks, kMazeWalls, kMesa };

GlslSources fieldSources() {
  // Only the toolkit, the frame, the slots and the field primitives are needed.
  return hollow::probe::withoutFiles(hollow::probe::programSourcesUpTo("scene/mesa.glsl"),
                                     {"scene/terrain.glsl", "scene/battlement.glsl", "scene/keeps.glsl",
                                      "scene/fortress.glsl", "scene/village.glsl"});
}

GlslSources withHalfHash(GlslSources sources) {
  return hollow::probe::withRoutine(std::move(sources), "toolkit.glsl", "float hash2(vec2 q) {",
                                    "float hash2(vec2 q) { return 0.5; }");
}

// The world point of a frame point: the frame is turned by t, so the world point is
// the frame point turned back by -t, then moved to the origin.
Vec4 fromFrame(Point origin, double turn, Point q) {
  double c = std::cos(-turn), s = std::sin(-turn);
  return {static_cast<float>(origin.x + q.x * c - q.y * s), static_cast<float>(origin.y + q.x * s + q.y * c),
          static_cast<float>(origin.z + q.z)};
}

const Point kOrchardOrigin{77, -32, 0}, kRockOrigin{30, -20, 0}, kMazeOrigin{0, 0, 0}, kMesaOrigin{-23, -94, 38};
const double kOrchardTurn = -0.8, kRockTurn = 3.14, kMazeTurn = -0.785, kMesaTurn = 0.1;

struct Row {
  Vec4 p;
  double expected, tolerance;
  const char* what;
};

class Fields : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    probe_ = new Probe(fieldSources(), kBody);
    half_ = new Probe(withHalfHash(fieldSources()), kBody);
  }
  static void TearDownTestSuite() {
    delete probe_;
    delete half_;
  }
  static std::vector<Vec4> eval(const Probe& probe, Step step, const std::vector<Vec4>& points) {
    std::vector<Case> cases;
    for (const Vec4& p : points) cases.push_back({p, {static_cast<float>(step), 0, 0, 0}});
    std::vector<Vec4> out = probe.run(cases);
    for (const Vec4& r : out) EXPECT_EQ(r.y, 999.0f) << "step " << step << " wrote another slot";
    return out;
  }
  static void check(const Probe& probe, Step step, const std::vector<Row>& rows) {
    std::vector<Vec4> points;
    for (const Row& row : rows) points.push_back(row.p);
    std::vector<Vec4> out = eval(probe, step, points);
    for (size_t i = 0; i < rows.size(); ++i)
      EXPECT_NEAR(out[i].x, rows[i].expected, rows[i].tolerance)
          << rows[i].what << " at (" << rows[i].p.x << ", " << rows[i].p.y << ", " << rows[i].p.z << ")";
  }
  static Probe* probe_;
  static Probe* half_;
};
Probe* Fields::probe_ = nullptr;
Probe* Fields::half_ = nullptr;

// Tolerance for world points far from the origin: 32-bit rounding of coordinates
// near 100 (about 1e-5) carried through the frame's turn.
const double kFar = 5e-5;

TEST_F(Fields, FieldElementsStandOnTheirScaledTurnedGrid) {
  // Under the constant hash every element sits on its cell's centre, 0.5 up in the
  // scaled frame: in world units, cells of 10/s with the sphere of radius 1/s centred
  // at 0.5/s. The orchard keeps a cap above 1/s over the centre; rocks are whole.
  std::vector<Row> rows;
  const int cells[][2] = {{0, 0}, {3, 1}, {0, 7}, {12, 4}, {25, 30}};
  for (const auto& cell : cells) {
    double i = cell[0], j = cell[1];
    double o = 10.0 / 1.5;
    Point centre{(i + 0.5) * o, (j + 0.5) * o, 0};
    rows.push_back({fromFrame(kOrchardOrigin, kOrchardTurn, {centre.x, centre.y, 1.5 / 1.5 + 0.05}), 0.05, kFar,
                    "orchard: 0.05 above a cap's top"});
    rows.push_back({fromFrame(kOrchardOrigin, kOrchardTurn, {centre.x, centre.y, 0.5 / 1.5}), -0.2 / 1.5, kFar,
                    "orchard: on a stem's axis"});
    rows.push_back({fromFrame(kOrchardOrigin, kOrchardTurn, {centre.x + 0.5, centre.y, -1.0}), 0.5 - 0.2 / 1.5, kFar,
                    "orchard: beside a stem, below the ground"});
  }
  check(*half_, kOrchard, rows);
  rows.clear();
  for (const auto& cell : cells) {
    double o = 10.0 / 2.5;
    Point centre{(cell[0] + 0.5) * o, (cell[1] + 0.5) * o, 0};
    rows.push_back({fromFrame(kRockOrigin, kRockTurn, {centre.x, centre.y, 0.2 + 0.4 + 0.1}), 0.1, kFar,
                    "rocks: 0.1 above a rock"});
    rows.push_back({fromFrame(kRockOrigin, kRockTurn, {centre.x, centre.y + 0.3, 0.2}), -0.1, kFar,
                    "rocks: inside a rock, 0.1 from its side"});
    rows.push_back({fromFrame(kRockOrigin, kRockTurn, {centre.x, centre.y, -3.0}), -0.2 / 2.5, kFar,
                    "rocks: the stem goes on below the rock"});
  }
  check(*half_, kRocks, rows);
}

TEST_F(Fields, FieldsBehindTheirCornerReadTheCornerLine) {
  const float heights[] = {-2.0f, 0.3f, 0.9f, 4.0f};
  struct Field { Step step; Point origin; double turn; };
  const Field fields[] = {{kOrchard, kOrchardOrigin, kOrchardTurn}, {kRocks, kRockOrigin, kRockTurn}};
  for (const Field& field : fields) {
    std::vector<Vec4> behind, corner;
    for (float z : heights)
      for (Point q : {Point{-3, -4, 0}, Point{-50, -0.5, 0}, Point{-0.5, -70, 0}}) {
        behind.push_back(fromFrame(field.origin, field.turn, {q.x, q.y, z}));
        corner.push_back({static_cast<float>(field.origin.x), static_cast<float>(field.origin.y), z});
      }
    std::vector<Vec4> got = eval(*probe_, field.step, behind), want = eval(*probe_, field.step, corner);
    for (size_t i = 0; i < got.size(); ++i) {
      EXPECT_EQ(got[i].x, want[i].x) << "step " << field.step << " behind its corner at height " << behind[i].z;
      // The corner cell's element stands at least 2 (scaled) from the corner each way.
      double scale = field.step == kOrchard ? 1.5 : 2.5;
      EXPECT_GT(want[i].x, (2.0 * std::sqrt(2.0) - 1.0) / scale - 1e-5) << "an element at the corner";
    }
  }
}

TEST_F(Fields, FieldElementsContinueFarFromTheCorner) {
  // With the real hash: over every point of the wedge, however far out, an element
  // stands in the point's own cell, so the value stays within the cell's reach, and
  // no element rises above its bound (orchard caps below 4/3, rocks below 0.8).
  std::vector<Vec4> orchard, rocks;
  for (int i = 0; i < 200; ++i) {
    double a = 3.0 + std::fmod(i * 37.3, 600.0), b = 3.0 + std::fmod(i * 91.7, 600.0);
    orchard.push_back(fromFrame(kOrchardOrigin, kOrchardTurn, {a, b, 3.0}));
    rocks.push_back(fromFrame(kRockOrigin, kRockTurn, {a, b, 3.0}));
  }
  for (const Vec4& r : eval(*probe_, kOrchard, orchard)) {
    EXPECT_GE(r.x, 3.0 - 4.0 / 3.0 - 1e-4) << "an orchard cap above 4/3";
    EXPECT_LE(r.x, length2(8.0 * std::sqrt(2.0) / 1.5, 3.0)) << "no orchard element in reach";
  }
  for (const Vec4& r : eval(*probe_, kRocks, rocks)) {
    EXPECT_GE(r.x, 3.0 - 0.8 - 1e-4) << "a rock above 0.8";
    EXPECT_LE(r.x, length2(8.0 * std::sqrt(2.0) / 2.5, 3.0)) << "no rock in reach";
  }
}

TEST_F(Fields, MazeWallsInsideAndOutsideTheirBounds) {
  auto maze = [](double qx, double qy, double z) { return fromFrame(kMazeOrigin, kMazeTurn, {qx, qy, z}); };
  // (-105.75, 14.25) and (-96.75, 17.25) are centres of cells whose indices are both
  // odd (always filled); (-107.25, 15.75) that of a cell whose indices are both even.
  const std::vector<Row> rows = {
      {maze(-105.75, 14.25, 10), -0.75, kFar, "centre of a filled cell"},
      {maze(-105.75, 14.25, 16.9), -0.1, kFar, "0.1 under the wall tops"},
      {maze(-105.75, 14.25, 17.1), 0.1, kFar, "0.1 over the wall tops"},
      {maze(-105.75, 14.25, -400), -0.75, kFar, "no floor"},
      {maze(-105.75, 14.25, 30), 13.0, kFar, "above the walls"},
      {maze(-96.75, 17.25, 10), 2.25, kFar, "filled cell beyond the bound q.x = -99"},
      {maze(-105.75, 23.25, 10), 3.25, kFar, "filled cell beyond the bound q.y = 20"},
      {maze(-99.75, 17.25, 10), -0.75, kFar, "the filled cell inside the corner"},
      {maze(-1000.5 * 1.5, -500.5 * 1.5, 0), -0.75, 1e-3, "far out in the quarter-plane"},
  };
  check(*probe_, kMazeWalls, rows);
  // The same two cells from world coordinates rounded to 0.001.
  check(*probe_, kMazeWalls, {{{-84.879f, -64.666f, 10}, -0.75, 1e-3, "the filled cell's centre in world terms"},
                              {{-80.633f, -56.183f, 10}, 2.25, 1e-3, "the bounded cell in world terms"}});
  // A room's centre is 1.5 x 0.5 from a filled link, else 1.5 x 0.70711 from its corners.
  std::vector<Vec4> rooms;
  for (int i = 0; i < 6; ++i) rooms.push_back(maze(-107.25 - 3.0 * i, 15.75 - 3.0 * i, 10));
  for (const Vec4& r : eval(*probe_, kMazeWalls, rooms)) {
    bool linked = std::abs(r.x - 0.75) < 1e-4, closed = std::abs(r.x - 1.5 * 0.70711) < 1e-4;
    EXPECT_TRUE(linked || closed) << "a room's centre reads " << r.x;
  }
}

// A world point of the mesa structure from its frame.
Vec4 mesa(double x, double y, double z) { return fromFrame(kMesaOrigin, kMesaTurn, {x, y, z}); }

TEST_F(Fields, MesaStructureBoreTubeLatticeAndRamp) {
  const double tan08 = std::tan(0.8), sin08 = std::sin(0.8), cos08 = std::cos(0.8);
  // Height above the ramp's surface in its own turned frame.
  auto aboveRamp = [&](double y, double z) { return y * sin08 + (z - 5.0) * cos08; };
  double railSurface = 5.0 - 3.0 * tan08;
  double boreY = -0.3, boreZ = 5.0 - boreY * tan08;
  const std::vector<Row> rows = {
      {mesa(0, -0.5, 5), 1.0, kFar, "on the bore's axis behind the face"},
      {mesa(0, -8, 5.5), 0.5, kFar, "in the bore far behind the face, a tunnel through the ramp"},
      {mesa(0, 0.45, 5), 1.0, kFar, "in the tube's mouth"},
      {mesa(0, 0.25, 6.25), -0.25, kFar, "in the tube's wall"},
      {mesa(0, 0.7, 6.25), 0.2, kFar, "0.2 in front of the tube's end"},
      {mesa(0.85, boreY, boreZ), 1.0 - length2(0.85, boreZ - 5.0), kFar, "the bore cuts the rail near the face"},
      {mesa(5.75, -1, 0.75), -0.25, kFar, "lattice: a filled cell"},
      {mesa(5.75, -1, -1.25), 0.25, kFar, "lattice: a filled cell under the floor cut"},
      {mesa(5.75, 0.3, 0.75), 0.3, kFar, "lattice: in front of the face"},
      {mesa(14.75, -1, 0.75), length2(14.75, 0.75) - 14.0, kFar, "lattice: a filled cell outside the radius 14"},
      {mesa(0, 3, 1), aboveRamp(3, 1), kFar, "inside the ramp (about -0.635)"},
      {mesa(0, 3, 2.5), aboveRamp(3, 2.5), kFar, "0.4 over the ramp (about 0.410)"},
      {mesa(0, 4, -1.5), 0.5, kFar, "the ramp ends at world z 37"},
      {mesa(1, 3, railSurface), -0.2, kFar, "on a rail's axis"},
      {mesa(-1.3, 3, railSurface), 0.1, kFar, "0.1 beside a rail"},
  };
  check(*probe_, kMesa, rows);
  // A lattice room's centre: 0.5 x 0.5 from a filled link or 0.5 x 0.70711 from the corners.
  std::vector<Vec4> rooms = {mesa(4.25, -1, 1.25), mesa(-4.75, -2, 2.25), mesa(8.25, -3, 6.25)};
  for (const Vec4& r : eval(*probe_, kMesa, rooms)) {
    bool linked = std::abs(r.x - 0.25) < kFar, closed = std::abs(r.x - 0.5 * 0.70711) < kFar;
    EXPECT_TRUE(linked || closed) << "a lattice room's centre reads " << r.x;
  }
}

TEST_F(Fields, MesaDishFiguresMirroredAndTurned) {
  // Each figure's origin and its knob, which shows the figure's turn: in the mirrored
  // frame the figure stands at o turned by t, so its knob lies at o + its knob
  // position turned by -t; the -x partner is the mirror image.
  struct Figure { double x, y, z, turn; };
  const Figure figures[] = {{3, 2, 3, 0}, {7, 1.5, 2, 0.31}, {9, 1, 0, 0.93}};
  const double knobY = 1.4146, knobZ = 0.9422;
  std::vector<Row> rows;
  for (const Figure& f : figures)
    for (double side : {1.0, -1.0}) {
      rows.push_back({mesa(side * f.x, f.y, f.z), dishFigure(0, 0, 0), kFar, "a figure's origin"});
      double kx = knobY * std::sin(f.turn), ky = knobY * std::cos(f.turn);
      rows.push_back({mesa(side * (f.x + kx), f.y + ky, f.z + knobZ), dishFigure(0, knobY, knobZ), kFar, "a figure's knob"});
    }
  check(*probe_, kMesa, rows);
}

}  // namespace
