// The scene's assembly: the slot array's invariants over the whole scene.
#include <gtest/gtest.h>

#include <cmath>

#include "probe.h"

namespace {

using namespace hollow::probe;

const int kSlotCount = static_cast<int>(programConstant("SLOT_COUNT"));
const int kGround = static_cast<int>(programConstant("SLOT_GROUND"));
const float kFar = static_cast<float>(programConstant("FAR"));

const std::vector<Routine> kRoutines = {
    {"result", "Slots slots; return vec4(sceneDistance(a.xyz, slots));"},
    // Slots b.x to b.x + 3 (FAR past the last) after a call at a.
    {"four slots", R"(
      Slots slots;
      sceneDistance(a.xyz, slots);
      vec4 v = vec4(FAR);
      for (int k = 0; k < SLOT_COUNT; k++) {
        float i = float(k) - b.x;
        if (i == 0.0) v.x = slots.d[k];
        if (i == 1.0) v.y = slots.d[k];
        if (i == 2.0) v.z = slots.d[k];
        if (i == 3.0) v.w = slots.d[k];
      }
      return v;)"},
    // Slots filled with a.x, then every object's slot cleared: the ground's and
    // one object slot, b.x.
    {"cleared", R"(
      Slots slots;
      for (int k = 0; k < SLOT_COUNT; k++) slots.d[k] = a.x;
      clearObjectSlots(slots);
      float other = FAR;
      for (int k = 0; k < SLOT_COUNT; k++)
        if (float(k) == b.x) other = slots.d[k];
      return vec4(slots.d[SLOT_GROUND], other, 0.0, 0.0);)"},
    // Whether a second call at a, after one at b.xyz, repeats the first; then
    // the terrain alone at a and the ground's slot.
    {"repeat", R"(
      Slots first;
      Slots other;
      Slots second;
      float r = sceneDistance(a.xyz, first);
      sceneDistance(b.xyz, other);
      float again = sceneDistance(a.xyz, second);
      float same = again == r ? 1.0 : 0.0;
      for (int k = 0; k < SLOT_COUNT; k++) same = second.d[k] == first.d[k] ? same : 0.0;
      return vec4(same, 0.0, terrainDistance(a.xyz), first.d[SLOT_GROUND]);)"},
};

struct Slots {
  float result;
  std::vector<float> slot;
};

const Probe& probe() {
  static const Probe built(programSourcesUpTo("scene/assembly.glsl"), kRoutines);
  return built;
}

std::vector<Slots> slotsAt(const std::vector<Vec4>& points) {
  std::vector<Slots> slots;
  for (const Vec4& r : probe().run("result", points)) slots.push_back({r.x, {}});
  for (int first = 0; first < kSlotCount; first += 4) {
    std::vector<Case> cases;
    for (const Vec4& p : points) cases.push_back({p, {static_cast<float>(first), 0, 0, 0}});
    std::vector<Vec4> out = probe().run("four slots", cases);
    for (size_t i = 0; i < points.size(); ++i)
      for (float v : {out[i].x, out[i].y, out[i].z, out[i].w})
        if (static_cast<int>(slots[i].slot.size()) < kSlotCount) slots[i].slot.push_back(v);
  }
  return slots;
}

// A coarse grid over the scene, the objects' anchor points and a few far points.
std::vector<Vec4> scenePoints() {
  std::vector<Vec4> points;
  for (float x = -150; x <= 150; x += 12.5f)
    for (float y = -150; y <= 150; y += 12.5f)
      for (float z = -5; z <= 60; z += 6.5f) points.push_back({x, y, z});
  const Vec4 anchors[] = {{-27.4f, -58.9f, 14.7f}, {-27.4f, -43.9f, 14.7f}, {28, -78.3f, 9.3f}, {61.2f, -49.3f, 0},
                          {39, -21, 0},  {-11, 7, 0}, {-24.5f, 18.7f, 0.3f}, {-20.5f, 14.7f, 0.3f},
                          {-19, 14.7f, 0.3f}, {77, -32, 0}, {30, -20, 0}, {0, 0, 0}, {-23, -94, 38},
                          {-27.4f, -58.9f, 20}, {28, -78.3f, 30}, {61.2f, -49.3f, 3}, {39, -21, 2}, {-11, 7, 2}};
  for (const Vec4& a : anchors) points.push_back(a);
  return points;
}

TEST(Assembly, ResultIsTheUnionOfTheSlotsAndNeverAboveFar) {
  std::vector<Vec4> points = scenePoints();
  std::vector<Slots> slots = slotsAt(points);
  for (size_t i = 0; i < points.size(); ++i) {
    float smallest = slots[i].slot[kGround];
    for (int k = 0; k < kSlotCount; ++k) {
      if (k == kGround) continue;
      EXPECT_LE(slots[i].slot[k], kFar) << "slot " << k;
      smallest = std::min(smallest, slots[i].slot[k]);
    }
    EXPECT_EQ(slots[i].result, smallest) << "at (" << points[i].x << ", " << points[i].y << ", " << points[i].z << ")";
    EXPECT_LE(slots[i].result, kFar);
  }
}

TEST(Assembly, NothingIsSolidFarAboveOrBelowTheObjects) {
  // Far above and below the scene every object slot is clear (positive; exactly
  // FAR where its objects give exact distances). Below the ground only the
  // terrain is solid.
  std::vector<Slots> slots = slotsAt({{0, 0, 5000}, {100, -50, 3000}, {-40, 30, -4000}});
  for (const Slots& s : slots)
    for (int k = 0; k < kSlotCount; ++k) {
      if (k == kGround) continue;
      EXPECT_GT(s.slot[k], 0.0f) << "slot " << k;
      EXPECT_LE(s.slot[k], kFar) << "slot " << k;
    }
  EXPECT_LT(slots[2].slot[kGround], 0.0f) << "the terrain below z 0 is solid";
}

// An object slot starts each call at exactly FAR and keeps it where none of its
// objects comes within FAR: 2000 behind the hollow's wall and 5000 up, every
// object (all within about 200 of the origin and below z 120) is more than
// 4900 away, and the terrain 2000.
TEST(Assembly, AnObjectSlotWithNothingNearHoldsExactlyFar) {
  for (int k = 0; k < kSlotCount; ++k) {
    if (k == kGround) continue;
    const Vec4 r = probe().eval("cleared", {-7, 0, 0, 0}, {static_cast<float>(k), 0, 0, 0});
    EXPECT_EQ(r.x, -7.0f) << "the ground's slot is left as it was";
    EXPECT_EQ(r.y, kFar) << "slot " << k << " cleared";
  }
  const Slots far = slotsAt({{0, 2000, 5000}})[0];
  for (int k = 0; k < kSlotCount; ++k)
    if (k != kGround) EXPECT_EQ(far.slot[k], kFar) << "slot " << k;
  EXPECT_EQ(far.result, kFar);
}

TEST(Assembly, TheGroundsSlotIsTheTerrainAloneAndCallsRepeatExactly) {
  std::vector<Vec4> points = scenePoints();
  std::vector<Case> cases;
  for (size_t i = 0; i < points.size(); ++i) {
    const Vec4& q = points[(i * 7 + 3) % points.size()];  // some other point between the two calls
    cases.push_back({points[i], {q.x, q.y, q.z, 0}});
  }
  std::vector<Vec4> out = probe().run("repeat", cases);
  for (size_t i = 0; i < points.size(); ++i) {
    SCOPED_TRACE(::testing::Message() << "at (" << points[i].x << ", " << points[i].y << ", " << points[i].z << ")");
    EXPECT_EQ(out[i].x, 1.0f) << "a second call at the same point leaves the same array and result";
    EXPECT_EQ(out[i].w, out[i].z) << "the ground's slot holds the terrain's value, untouched by the objects";
  }
}

}  // namespace
