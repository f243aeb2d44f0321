// The primary march and the surface probe on fixture distance fields whose
// answers can be worked out by hand: where a march ends, how many scene
// evaluations it takes to get there, which slot it picks, the normal and the
// occlusion.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "probe.h"

namespace {

using namespace hollow::probe;

// Distance fields in place of the scene, chosen per case by b.x; b.y is a
// field's parameter.
const Fixtures kFields("fixture.x", {
    {"ground plane", "d = p.z;"},
    {"plane overstating its distance by half", "d = 1.5 * p.z;"},
    {"nothing nearer than 1, gold nearer the further out", "d = 1.0; slots.d[SLOT_GOLD] = 0.5 + p.x;"},
    {"unit sphere", "d = length(p) - 1.0;"},
    {"ground and a wall at x = b.y", "d = min(p.z, fixture.y - p.x);"},
    {"inside a solid everywhere", "d = -1.0;"},
});

// Counts its calls; only the ground's slot holds the field, but where the field says otherwise.
std::string fixtureScene() {
  return "vec4 fixture;\nfloat calls;\nfloat sceneDistance(vec3 p, out Slots slots) {\n  calls += 1.0;\n"
         "  clearObjectSlots(slots);\n  float d = 0.0;\n" + kFields.glsl() +
         "  slots.d[SLOT_GROUND] = d;\n  return d;\n}\n";
}

// Every routine starts from a fresh count with the case's field.
const std::string kSetUp = "fixture = b; calls = 0.0; Slots slots;\n";

const Probe& probe() {
  static const Probe built(programSourcesUpTo("march.glsl"), {
      {"march down", kSetUp + "return vec4(marchRay(a.xyz, vec3(0.0, 0.0, -1.0), slots), calls);"},
      {"march along +x", kSetUp + "return vec4(marchRay(a.xyz, vec3(1.0, 0.0, 0.0), slots), calls);"},
      {"normal", kSetUp + "return vec4(surfaceNormal(a.xyz), calls);"},
      {"occlusion", kSetUp + "return vec4(occlusionProbe(a.xyz, vec3(0.0, 0.0, 1.0)), 0.0, 0.0, calls);"},
      {"occlusion along -x", kSetUp + "return vec4(occlusionProbe(a.xyz, vec3(-1.0, 0.0, 0.0)), 0.0, 0.0, calls);"},
      {"march along +x, then the slot", kSetUp + R"(
         vec3 p = marchRay(a.xyz, vec3(1.0, 0.0, 0.0), slots);
         return vec4(float(nearestSlot(slots)), slots.d[SLOT_GOLD], p.x, calls);)"},
      // Slots a.x and a.z set to a.y and a.w, the others at FAR (the ground's at b.y
      // where b.x is 1), then the nearest.
      {"nearest slot", R"(
         Slots slots;
         for (int k = 0; k < SLOT_COUNT; k++) {
           slots.d[k] = FAR;
           if (float(k) == a.x) slots.d[k] = a.y;
           if (float(k) == a.z) slots.d[k] = a.w;
         }
         if (b.x == 1.0) slots.d[SLOT_GROUND] = b.y;
         return vec4(float(nearestSlot(slots)));)"},
  }, {{"sceneDistance", fixtureScene()}});
  return built;
}

Vec4 eval(const std::string& routine, const std::string& field, Vec4 a, float parameter = 0.0f) {
  return probe().eval(routine, a, {kFields[field], parameter, 0, 0});
}

constexpr double kEpsilon = 0.0001;

TEST(March, TakesTheFirstStepEvenWhenTheOriginIsOnASurface) {
  // The origin already passes the hit test; the march still steps by its distance.
  Vec4 r = eval("march along +x", "ground plane", {0, 0, 0.00005f});
  EXPECT_FLOAT_EQ(r.x, 0.00005f);
  EXPECT_EQ(r.w, 1.0f + 1.0f) << "one call at the origin, one after the first step";
}

TEST(March, StopsOnTheGroundFromAbove) {
  Vec4 r = eval("march down", "ground plane", {3, 4, 10});
  EXPECT_EQ(r.x, 3.0f);
  EXPECT_EQ(r.y, 4.0f);
  EXPECT_NEAR(r.z, 0.0f, kEpsilon);
  EXPECT_EQ(r.w, 2.0f) << "an exact distance reaches the plane in one step";
}

TEST(March, StepsBackAfterOvershootingIntoASolid) {
  // d = 1.5 z from z = 1: each step takes z to -z/2, so after n steps z is
  // (-1/2)^n, alternating in and out of the solid, until 1.5 |z| < EPSILON: the
  // first such n is the smallest above log2(1.5 / EPSILON) = 13.87, and it is
  // even, so the march ends outside. One that never stepped back would end below 0.
  const int steps = static_cast<int>(std::ceil(std::log2(1.5 / kEpsilon)));
  ASSERT_EQ(steps % 2, 0);
  Vec4 r = eval("march down", "plane overstating its distance by half", {0, 0, 1});
  EXPECT_FLOAT_EQ(r.z, std::ldexp(1.0f, -steps));
  EXPECT_EQ(r.w, 1.0f + steps) << "one call at the origin and one a step";
}

TEST(March, ShadesARayThatNeverConvergesAtItsLastStep) {
  // Distance 1 everywhere: 256 steps of 1, one call at the origin and one a
  // step, and the slot chosen from the distances at that last point.
  const std::string field = "nothing nearer than 1, gold nearer the further out";
  Vec4 r = eval("march along +x", field, {-300, 0, 0});
  EXPECT_EQ(r.x, -300.0f + 256.0f);
  EXPECT_EQ(r.w, 1.0f + 256.0f);
  Vec4 slot = eval("march along +x, then the slot", field, {-300, 0, 0});
  EXPECT_EQ(slot.y, 0.5f + (-300.0f + 256.0f)) << "the gold slot read where the march stopped";
  EXPECT_EQ(slot.x, programConstant("SLOT_GOLD")) << "gold reads -43.5 there, below the ground's 1";
}

TEST(March, ChoosesTheSmallestSlotAndTheLowerOnATie) {
  // Slots by their place in the array: (first, its value, second, its value).
  struct Row { Vec4 slots; bool groundNear; float expected; const char* what; };
  const Row rows[] = {
      {{4, 0.3f, 7, 0.3f}, false, 4, "tie between 4 and 7"},
      {{7, 0.3f, 4, 0.3f}, false, 4, "tie, written the other way round"},
      {{2, 0.25f, 9, 1}, true, 0, "tie with the ground's slot"},
      {{5, -2, 3, -1}, false, 5, "more negative wins"},
      {{10, 0.1f, 1, 0.2f}, true, 10, "the last slot smallest"},
      {{1, 999, 2, 999}, false, 0, "all at FAR"},
  };
  for (const Row& row : rows) {
    Vec4 r = probe().eval("nearest slot", row.slots, {row.groundNear ? 1.0f : 0.0f, 0.25f, 0, 0});
    EXPECT_EQ(r.x, row.expected) << row.what;
  }
}

TEST(March, NormalFromFourTapsIsTheGradient) {
  Vec4 ground = eval("normal", "ground plane", {5, 6, 0});
  EXPECT_NEAR(ground.x, 0.0f, 1e-6f);
  EXPECT_NEAR(ground.y, 0.0f, 1e-6f);
  EXPECT_NEAR(ground.z, 1.0f, 1e-6f);
  EXPECT_EQ(ground.w, 4.0f) << "four taps, none at the point itself";
  Vec4 sphere = eval("normal", "unit sphere", {0.6f, 0.0f, 0.8f});
  EXPECT_NEAR(sphere.x, 0.6f, 1e-3f);
  EXPECT_NEAR(sphere.y, 0.0f, 1e-3f);
  EXPECT_NEAR(sphere.z, 0.8f, 1e-3f);
}

TEST(March, NormalIsAUnitVectorWhereTheTapsCancel) {
  for (const char* field : {"nothing nearer than 1, gold nearer the further out", "inside a solid everywhere"}) {
    Vec4 n = eval("normal", field, {1, 2, 3});
    EXPECT_FALSE(std::isnan(n.x) || std::isnan(n.y) || std::isnan(n.z)) << field;
    EXPECT_NEAR(n.x * n.x + n.y * n.y + n.z * n.z, 1.0f, 1e-6f) << field;
  }
}

TEST(March, OcclusionFromFiveSamples) {
  // Samples at 0.01, 0.02, 0.04, 0.08 and 0.16 above the point: beside a wall
  // w away each reads min(h, w), so the highest sample decides.
  struct Row { const char* field; float wall; float expected; const char* what; };
  const Row rows[] = {
      {"ground plane", 0, 1.0f, "open ground"},
      {"ground and a wall at x = b.y", 0.05f, 0.1f + 0.9f * (0.05f / 0.16f), "wall 0.05 away"},
      {"ground and a wall at x = b.y", 0.12f, 0.1f + 0.9f * (0.12f / 0.16f), "wall 0.12 away"},
      {"ground and a wall at x = b.y", 0.2f, 1.0f, "wall beyond the highest sample"},
      {"inside a solid everywhere", 0, 0.1f, "samples inside a solid"},
  };
  for (const Row& row : rows) {
    Vec4 r = eval("occlusion", row.field, {0, 0, 0}, row.wall);
    EXPECT_NEAR(r.x, row.expected, 1e-5f) << row.what;
    EXPECT_EQ(r.w, 5.0f) << row.what << ": five samples";
  }
  // On a wall's face (the wall at x = 0, high above the ground) the samples go
  // out along the face's normal, -x, into the open: each reads its own height.
  // Straight up they would stay on the face and read 0.
  EXPECT_NEAR(eval("occlusion along -x", "ground and a wall at x = b.y", {0, 0, 5}, 0).x, 1.0f, 1e-5f);
  EXPECT_NEAR(eval("occlusion", "ground and a wall at x = b.y", {0, 0, 5}, 0).x, 0.1f, 1e-5f);
}

}  // namespace
