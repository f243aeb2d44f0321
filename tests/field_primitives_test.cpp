// The field primitives on the driver: the dome hut's two slots, the scattered
// field's quarter-plane and layout, the maze's parities and distances and the
// dish figure, against double-precision calculations of the shapes.
//
// The real hash follows the driver's sine, so with it only the parity-fixed maze
// cells, the bounds and the clamps are checked. A second probe swaps the hash for
// a plain linear one so that the layout of links and field elements is known here.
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

// A linear stand-in for the hash, far from 0.5 at every maze link and from a wrap at
// every field cell used below.
const double kHashX = 0.3137, kHashY = 0.1709, kHashC = 0.0311;
const char* const kLinearHash = "float hash2(vec2 q) { return fract(0.3137 * q.x + 0.1709 * q.y + 0.0311); }\n";

double linearHash(double x, double y) {
  double v = kHashX * x + kHashY * y + kHashC;
  return v - std::floor(v);
}

GlslSources primitiveSources() {
  // Only the toolkit, the frame and the slots are needed: keep the others' work out.
  return withoutFiles(programSourcesUpTo("scene/field_primitives.glsl"),
                                     {"scene/terrain.glsl", "scene/battlement.glsl"});
}

const std::vector<Routine> kRoutines = {
    {"scatterField", "return vec4(scatterField(a.xyz, a.w));"},  // a.w: the cut height
    {"mazeCellFilled", "return vec4(mazeCellFilled(a.xy));"},
    {"mazeDistance", "return vec4(mazeDistance(a.xy));"},
    {"dishFigure", "return vec4(dishFigure(a.xyz));"},
};

// Double-precision shapes, written from their geometric description.
double dome(double x, double y, double z) { return smoothMax(length3(x, y, z) - 2.5, 1.1 - z, 2.0); }

// The maze of unit cells under the linear hash, and the 2-D distance to its filled
// cells found by looking at every cell nearby.
bool linearMazeFilled(int i, int j) {
  int oi = ((i % 2) + 2) % 2, oj = ((j % 2) + 2) % 2;
  if (oi == 0 && oj == 0) return false;
  if (oi == 1 && oj == 1) return true;
  return linearHash(i, j) > 0.5;
}

double linearMazeDistance(double u, double v) {
  int ci = static_cast<int>(std::floor(u)), cj = static_cast<int>(std::floor(v));
  double fu = u - ci, fv = v - cj;
  if (linearMazeFilled(ci, cj)) return -std::min({fu, 1.0 - fu, fv, 1.0 - fv});
  double best = 1e9;
  for (int i = ci - 2; i <= ci + 2; ++i)
    for (int j = cj - 2; j <= cj + 2; ++j) {
      if (!linearMazeFilled(i, j)) continue;
      double dx = std::max({i - u, 0.0, u - (i + 1)}), dy = std::max({j - v, 0.0, v - (j + 1)});
      best = std::min(best, length2(dx, dy));
    }
  return best;
}

const Probe& probe() {
  static const Probe built(primitiveSources(), kRoutines);
  return built;
}

const Probe& linear() {
  static const Probe built(primitiveSources(), kRoutines, {{"hash2", kLinearHash}});
  return built;
}

const StepProbe& huts() {
  static const StepProbe built(primitiveSources(), {{"addDomeHut", {"SLOT_STRAW", "SLOT_GREY_STONE"}}});
  return built;
}

// The dome's (straw) and the post's (grey stone) values at each point.
std::vector<StepProbe::Result> hut(const std::vector<Vec4>& points) {
  return huts().alone("addDomeHut", points);
}

TEST(FieldPrimitives, DomeHutAtTheOriginWritesOnlyItsTwoSlots) {
  StepProbe::Result r = hut({{0, 0, 0}})[0];
  EXPECT_NEAR(r.slots[0], dome(0, 0, 0), 1e-5) << "dome at the origin (about 1.1049)";
  EXPECT_NEAR(r.slots[0], 1.1049, 1e-4);
  EXPECT_EQ(r.slots[1], -1.0f) << "post at the origin";
  // Slots that already hold less keep their value.
  StepProbe::Result low = huts().run("addDomeHut", {{0, 0, 0}}, -5.0f)[0];
  EXPECT_EQ(low.slots[0], -5.0f) << "the dome raised the straw slot";
  EXPECT_EQ(low.slots[1], -5.0f) << "the post raised the grey stone slot";
  EXPECT_EQ(low.lowestOther, -5.0f) << "another slot was written";
  EXPECT_EQ(low.highestOther, -5.0f) << "another slot was written";
}

TEST(FieldPrimitives, DomeIsALensOnTheAxisAndNeverWide) {
  // Solid on the axis from z 1.24 to 2.36 only.
  struct Row { float z; bool inside; };
  const Row axis[] = {{1.20f, false}, {1.26f, true}, {1.8f, true}, {2.34f, true}, {2.38f, false}, {0.5f, false}};
  std::vector<Vec4> points;
  for (const Row& row : axis) points.push_back({0, 0, row.z});
  std::vector<StepProbe::Result> out = hut(points);
  for (size_t i = 0; i < points.size(); ++i) {
    EXPECT_EQ(out[i].slots[0] < 0.0f, axis[i].inside) << "dome on the axis at z " << axis[i].z;
    EXPECT_NEAR(out[i].slots[0], dome(0, 0, axis[i].z), 1e-5) << "dome on the axis at z " << axis[i].z;
  }
  EXPECT_NEAR(out[2].slots[0], -0.2, 1e-6) << "both arguments -0.7 at z 1.8: the blend adds 1/2";
  // Nothing farther than 1.22 from the axis is inside, in any direction round it.
  points.clear();
  for (int i = 0; i <= 60; ++i)
    for (int turn = 0; turn < 4; ++turn) {
      double angle = turn * 1.3;
      points.push_back({static_cast<float>(1.22 * std::cos(angle)), static_cast<float>(1.22 * std::sin(angle)),
                        static_cast<float>(1.0 + 1.5 * i / 60.0)});
    }
  for (const StepProbe::Result& r : hut(points)) EXPECT_GT(r.slots[0], 0.0f) << "dome reaches beyond 1.22";
}

TEST(FieldPrimitives, PostIsACylinderOfRadiusOneBelowTwo) {
  struct Row { Vec4 p; float expected; const char* what; };
  const Row rows[] = {
      {{0, 0, 1.5f}, -0.5f, "on the axis, 0.5 below the top"},
      {{0.6f, 0.8f, 1.0f}, 0.0f, "on the side wall"},
      {{1.5f, 0, -30}, 0.5f, "far down, unbounded"},
      {{0, 0, 3}, 1.0f, "above the top"},
      {{0, -2, 2.5f}, 1.0f, "off the top rim: the larger of the two plane distances, a bound"},
  };
  std::vector<Vec4> points;
  for (const Row& row : rows) points.push_back(row.p);
  std::vector<StepProbe::Result> out = hut(points);
  for (size_t i = 0; i < points.size(); ++i) EXPECT_NEAR(out[i].slots[1], rows[i].expected, 1e-6) << rows[i].what;
}

TEST(FieldPrimitives, ScatterFieldTakesNegativeCoordinatesAsZero) {
  std::vector<Vec4> clamped, onEdge;
  const float floors[] = {0.5f, -10.5f};
  for (float cut : floors)
    for (float z : {-3.0f, 0.2f, 1.0f, 4.0f}) {
      for (float y : {0.0f, 3.3f, 17.2f, 44.9f}) {
        clamped.push_back({-0.5f, y, z, cut}), onEdge.push_back({0, y, z, cut});
        clamped.push_back({-40.0f, y, z, cut}), onEdge.push_back({0, y, z, cut});
        clamped.push_back({y, -7.0f, z, cut}), onEdge.push_back({y, 0, z, cut});
      }
      clamped.push_back({-12.0f, -5.0f, z, cut}), onEdge.push_back({0, 0, z, cut});
    }
  std::vector<Vec4> got = probe().run("scatterField", clamped), want = probe().run("scatterField", onEdge);
  for (size_t i = 0; i < got.size(); ++i)
    EXPECT_EQ(got[i].x, want[i].x) << "(" << clamped[i].x << ", " << clamped[i].y << ", " << clamped[i].z
                                   << ") against the same point clamped";
}

TEST(FieldPrimitives, ScatterElementsKeepClearOfTheirCellBorders) {
  // An element's centre lies at most 3 off its cell's centre, so a point on a cell
  // border is at least 2 from it horizontally: 1 from the sphere, 1.8 from the stem.
  std::vector<Vec4> points;
  for (int i = 0; i < 8; ++i)
    for (float z : {-2.0f, 0.5f, 1.2f})
      for (float cut : {0.5f, -10.5f}) {
        float along = 3.7f + 11.3f * i;
        points.push_back({10.0f * (i % 5), along, z, cut});
        points.push_back({along, 10.0f * (i % 4 + 1), z, cut});
      }
  for (const Vec4& r : probe().run("scatterField", points)) EXPECT_GE(r.x, 1.0f - 1e-5f);
}

TEST(FieldPrimitives, ScatterElementsSitWhereTheirCellsHashSendsThem) {
  // With the linear hash: cell c sends its element to the centre minus 3 (2 h - 1)
  // in x and y from h(c), h(c + 0.1), and raises it by h(c + 0.2).
  struct Probe3 { int i, j; double dx, dy, dz; float cut; double expected; const char* what; };
  std::vector<Probe3> rows;
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) {
      double cx = 10.0 * i + 5.0 - 3.0 * (2.0 * linearHash(i, j) - 1.0);
      double cy = 10.0 * j + 5.0 - 3.0 * (2.0 * linearHash(i + 0.1, j + 0.1) - 1.0);
      double h = linearHash(i + 0.2, j + 0.2);
      rows.push_back({i, j, cx, cy, h + 1.1, 0.5f, 0.1, "0.1 above the cap's top"});
      rows.push_back({i, j, cx, cy, h + 0.3, 0.5f, -0.2, "in the stem, 0.2 below its top"});
      rows.push_back({i, j, cx + 0.5, cy, h - 4.0, 0.5f, 0.3, "beside the stem, far down"});
      rows.push_back({i, j, cx, cy + 1.3, h, -10.5f, 0.3, "beside the whole sphere's equator"});
      rows.push_back({i, j, cx, cy, h - 0.9, -10.5f, -0.2, "in the sphere's stem, near its bottom"});
      rows.push_back({i, j, cx + 0.5, cy, h + 0.4, 0.5f, 0.1, "0.1 under the cap's flat base"});
    }
  std::vector<Vec4> points;
  for (const Probe3& r : rows)
    points.push_back({static_cast<float>(r.dx), static_cast<float>(r.dy), static_cast<float>(r.dz), r.cut});
  std::vector<Vec4> out = linear().run("scatterField", points);
  for (size_t i = 0; i < rows.size(); ++i)
    EXPECT_NEAR(out[i].x, rows[i].expected, 2e-5) << "cell (" << rows[i].i << ", " << rows[i].j << "): " << rows[i].what;
}

TEST(FieldPrimitives, MazeCellParities) {
  struct Row { Vec4 c; float filled; const char* what; };
  const Row rows[] = {
      {{0.5f, 0.5f}, 0.0f, "room (0, 0)"},
      {{-1.5f, -1.5f}, 0.0f, "room (-2, -2)"},
      {{1.5f, 1.5f}, 1.0f, "post (1, 1)"},
      {{-0.5f, -0.5f}, 1.0f, "post (-1, -1)"},
      {{100.25f, -35.75f}, 0.0f, "room (100, -36)"},
      {{-70.5f, 9.5f}, 1.0f, "post (-71, 9)"},
      {{1.0f, 1.0f}, 1.0f, "the corner point belongs to post (1, 1)"},
      {{2.0f, -2.0f}, 0.0f, "the corner point belongs to room (2, -2)"},
      {{-1e-8f, -1e-8f}, 1.0f, "just below the origin: post (-1, -1)"},
      {{-1e-8f, 1.5f}, 1.0f, "a hair west of x 0: post (-1, 1)"},
  };
  std::vector<Vec4> points;
  for (const Row& row : rows) points.push_back(row.c);
  std::vector<Vec4> out = probe().run("mazeCellFilled", points);
  for (size_t i = 0; i < points.size(); ++i) EXPECT_EQ(out[i].x, rows[i].filled) << rows[i].what;
}

TEST(FieldPrimitives, MazeLinksFollowTheirCellsHash) {
  std::vector<Vec4> points;
  std::vector<bool> expected;
  for (int i = -4; i <= 6; ++i)
    for (int j = -4; j <= 6; ++j) {
      points.push_back({i + 0.5f, j + 0.5f});
      expected.push_back(linearMazeFilled(i, j));
    }
  std::vector<Vec4> out = linear().run("mazeCellFilled", points);
  for (size_t k = 0; k < points.size(); ++k)
    EXPECT_EQ(out[k].x, expected[k] ? 1.0f : 0.0f) << "cell (" << points[k].x - 0.5f << ", " << points[k].y - 0.5f << ")";
}

TEST(FieldPrimitives, MazeDistanceInPostsAndRooms) {
  struct Row { Vec4 q; float expected; const char* what; };
  const Row rows[] = {
      {{1.5f, 1.5f}, -0.5f, "centre of post (1, 1)"},
      {{1.25f, 1.5f}, -0.25f, "post (1, 1), 0.25 from its west edge"},
      {{-0.5f, -0.9f}, -0.1f, "post (-1, -1), 0.1 from its south edge"},
      {{-104.5f, 13.5f}, -0.5f, "centre of post (-105, 13)"},
  };
  std::vector<Vec4> points;
  for (const Row& row : rows) points.push_back(row.q);
  std::vector<Vec4> out = probe().run("mazeDistance", points);
  for (size_t i = 0; i < points.size(); ++i) EXPECT_NEAR(out[i].x, rows[i].expected, 1e-5) << rows[i].what;

  // A room's centre is 0.5 from a filled link, else 0.70711 from the corner posts.
  points.clear();
  for (int i = -6; i <= 6; i += 2)
    for (int j = -6; j <= 6; j += 2) points.push_back({i + 0.5f, j + 0.5f});
  for (const Vec4& r : probe().run("mazeDistance", points)) {
    bool linked = std::abs(r.x - 0.5f) < 1e-6f, closed = std::abs(r.x - 0.70711f) < 1e-5f;
    EXPECT_TRUE(linked || closed) << "room centre reads " << r.x;
  }
}

TEST(FieldPrimitives, MazeDistanceStaysInItsRange) {
  std::vector<Vec4> points;
  for (int i = 0; i < 2000; ++i)
    points.push_back({std::fmod(i * 0.7371f, 23.0f) - 11.0f, std::fmod(i * 0.3119f, 19.0f) - 9.0f});
  for (const Vec4& r : probe().run("mazeDistance", points)) {
    EXPECT_GE(r.x, -0.5f);
    EXPECT_LE(r.x, 0.70711f);
  }
}

TEST(FieldPrimitives, MazeDistanceIsTheDistanceToTheFilledCells) {
  // Against the linear-hash maze's filled cells, searched exhaustively.
  std::vector<Vec4> points;
  for (int i = 0; i < 1500; ++i)
    points.push_back({std::fmod(i * 0.5317f, 8.0f) - 3.0f, std::fmod(i * 0.2873f, 8.0f) - 3.0f});
  std::vector<Vec4> out = linear().run("mazeDistance", points);
  for (size_t k = 0; k < points.size(); ++k)
    EXPECT_NEAR(out[k].x, linearMazeDistance(points[k].x, points[k].y), 2e-6)
        << "at (" << points[k].x << ", " << points[k].y << ")";
}

// The dish figure's three parts in the caller's units, from their description:
// a post of radius 1/3 with a rounded top centred on the origin; a disc of
// radius 1 and thickness 0.4 whose plane rises at 0.785 rad towards +y, centred
// 1 up that slope (on the unit vector u, normal n); a knob of radius 0.2 at
// (2.5 u - 0.5 n) / 1.5. Each distance is its shape's own, the disc's the
// larger of its radial and its axial excess.
struct DishParts {
  double post, disc, knob;
};
DishParts dishParts(double x, double y, double z) {
  const double c = std::cos(0.785), s = std::sin(0.785);
  const double uy = c, uz = s, ny = -s, nz = c;  // u and n have no x part
  DishParts parts;
  parts.post = length3(x, y, std::max(0.0, z)) - 1.0 / 3.0;
  const double dy = y - uy, dz = z - uz;
  const double axial = dy * ny + dz * nz, along = dy * uy + dz * uz;
  parts.disc = std::max(length2(x, along) - 1.0, std::fabs(axial) - 0.2);
  const double ky = (2.5 * uy - 0.5 * ny) / 1.5, kz = (2.5 * uz - 0.5 * nz) / 1.5;
  parts.knob = length3(x, y - ky, z - kz) - 0.2;
  return parts;
}

// The figure is its three parts blended: never above the plain union (the
// disc's softened edge adds at most 1 / (8 * 1.5)), never below it by more than
// the two blends reach (1 / (1.5 * 1.5) and 1 / (4 * 1.5)), the post alone far
// down it, mirrored in x, and a true distance bound.
TEST(FieldPrimitives, DishFigure) {
  struct Row { Vec4 p; const char* what; };
  const Row rows[] = {
      {{0, 0, 0}, "the origin, the centre of the post's rounded top"},
      {{0, 0.7074f, 0.7068f}, "the disc's centre"},
      {{0, 1.4146f, 0.9422f}, "the knob's centre"},
      {{0, 0, 2}, "above the post"},
      {{1.2f, -0.4f, 0.3f}, "beside the post"},
      {{0, 1.4148f, 1.4137f}, "the disc's far rim"},
      {{-0.9f, 0.5f, 1.6f}, "over the disc, to the side"},
      {{0, 0, -50}, "far down the post"},
  };
  const double discEdge = 1.0 / 12.0, blends = 1.0 / 2.25 + 1.0 / 6.0;
  std::vector<Vec4> points, mirrored;
  for (const Row& row : rows) {
    points.push_back(row.p);
    mirrored.push_back({-row.p.x, row.p.y, row.p.z});
  }
  std::vector<Vec4> out = probe().run("dishFigure", points), mirror = probe().run("dishFigure", mirrored);
  for (size_t i = 0; i < points.size(); ++i) {
    SCOPED_TRACE(rows[i].what);
    const DishParts parts = dishParts(points[i].x, points[i].y, points[i].z);
    const double joined = std::min({parts.post, parts.disc, parts.knob});
    EXPECT_LE(out[i].x, std::min({parts.post, parts.disc + discEdge, parts.knob}) + 1e-5) << "above the parts' union";
    EXPECT_GE(out[i].x, joined - blends - 1e-5) << "below the parts' union by more than the blends";
    EXPECT_EQ(mirror[i].x, out[i].x) << "mirrored in x";
  }
  EXPECT_NEAR(out[0].x, -0.6249, 1e-4);
  EXPECT_NEAR(out[7].x, -1.0 / 3.0, 1e-5) << "far down the post: minus its radius";
  // Worked by hand in the 1.5-times frame, with smin(a, b, k) = min(a, b) -
  // log2(1 + 2^(-k |a - b|)) / k and smax its mirror. At the knob's centre the
  // knob is -0.3, the disc smax(-0.5, 0.2, 8) = 0.20368 (0.2 below its lower
  // face) and the post |1.5 (1.41459, 0.94225)| - 0.5 = 2.04951: post and disc
  // blend to 0.07199, that and the knob to -0.40998, so -0.27332. At the disc's
  // centre the disc is smax(-1.5, -0.3, 8) = -0.29977, the post 1.5 - 0.5 = 1 and
  // the knob |(0, -1, 0.5)| - 0.3 = 0.81803: -0.52119, then -0.52989, so -0.35326.
  EXPECT_NEAR(out[2].x, -0.27332, 2e-4) << "the knob's centre by hand";
  EXPECT_NEAR(out[1].x, -0.35326, 2e-4) << "the disc's centre by hand";
  EXPECT_LT(out[1].x, -0.2) << "the disc is 0.4 thick";
  EXPECT_LT(out[2].x, -0.2) << "the knob has radius 0.2";

  // Pairs of points 0.25 apart around the figure: the values differ by no more.
  std::vector<Vec4> from, to;
  for (int i = 0; i < 600; ++i) {
    const double x = std::fmod(i * 0.731, 5.0) - 2.5, y = std::fmod(i * 0.377, 6.0) - 2.5,
                 z = std::fmod(i * 0.519, 6.0) - 3.0;
    const double ax = std::sin(i * 1.3), ay = std::cos(i * 2.1), az = std::sin(i * 0.7 + 1.0);
    const double scale = 0.25 / length3(ax, ay, az);
    from.push_back(at(x, y, z));
    to.push_back(at(x + scale * ax, y + scale * ay, z + scale * az));
  }
  std::vector<Vec4> a = probe().run("dishFigure", from), b = probe().run("dishFigure", to);
  for (size_t i = 0; i < a.size(); ++i)
    EXPECT_LE(std::fabs(a[i].x - b[i].x), 0.25 + 1e-5) << "pair " << i;
}

}  // namespace
