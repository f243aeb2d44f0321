// The scene's assembly: the slot array's invariants over the whole scene.
#include <gtest/gtest.h>

#include <cmath>

#include "probe.h"

namespace {

using hollow::probe::Case;
using hollow::probe::Probe;
using hollow::probe::Vec4;

// b.x picks which four of (result, slot 0 ... slot 10, terrain) come back;
// b.x = 3 reports whether a second call at a, after one at b.yzw, repeats the first.
const char* const kBody = R"(
  float r = sceneDistance(a.xyz);
  float s[11];
  for (int k = 0; k < 11; k++) s[k] = slotDistance[k];
  if (b.x == 0.0) return vec4(r, s[0], s[1], s[2]);
  if (b.x == 1.0) return vec4(s[3], s[4], s[5], s[6]);
  if (b.x == 2.0) return vec4(s[7], s[8], s[9], s[10]);
  float other = sceneDistance(b.yzw);
  float again = sceneDistance(a.xyz);
  float same = again == r ? 1.0 : 0.0;
  for (int k = 0; k < 11; k++) same = slotDistance[k] == s[k] ? same : 0.0;
  if (b.x == 3.0) return vec4(same, other, terrainDistance(a.xyz), s[0]);
  return vec4(0.0);
)";

struct Slots {
  float result;
  float slot[11];
};

class Assembly : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    probe_ = new Probe(hollow::probe::programSourcesUpTo("scene/assembly.glsl"), kBody);
  }
  static void TearDownTestSuite() { delete probe_; }

  static std::vector<Slots> slotsAt(const std::vector<Vec4>& points) {
    std::vector<Case> cases;
    for (float group : {0.0f, 1.0f, 2.0f})
      for (const Vec4& p : points) cases.push_back({p, {group, 0, 0, 0}});
    std::vector<Vec4> out = probe_->run(cases);
    std::vector<Slots> slots(points.size());
    const size_t n = points.size();
    for (size_t i = 0; i < n; ++i) {
      slots[i] = {out[i].x, {out[i].y, out[i].z, out[i].w, out[n + i].x, out[n + i].y, out[n + i].z, out[n + i].w,
                             out[2 * n + i].x, out[2 * n + i].y, out[2 * n + i].z, out[2 * n + i].w}};
    }
    return slots;
  }

  // A coarse grid over the scene, the objects' anchor points and a few far points.
  static std::vector<Vec4> scenePoints() {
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

  static Probe* probe_;
};
Probe* Assembly::probe_ = nullptr;

TEST_F(Assembly, ResultIsTheUnionOfTheSlotsAndNeverAboveFar) {
  std::vector<Vec4> points = scenePoints();
  std::vector<Slots> slots = slotsAt(points);
  for (size_t i = 0; i < points.size(); ++i) {
    float smallest = slots[i].slot[0];
    for (int k = 1; k < 11; ++k) {
      EXPECT_LE(slots[i].slot[k], 999.0f) << "slot " << k;
      smallest = std::min(smallest, slots[i].slot[k]);
    }
    EXPECT_EQ(slots[i].result, smallest) << "at (" << points[i].x << ", " << points[i].y << ", " << points[i].z << ")";
    EXPECT_LE(slots[i].result, 999.0f);
  }
}

TEST_F(Assembly, NothingIsSolidFarAboveOrBelowTheObjects) {
  // Far above and below the scene every object slot is clear (positive; exactly
  // FAR where its objects give exact distances). Below the ground only the
  // terrain is solid.
  std::vector<Slots> slots = slotsAt({{0, 0, 5000}, {100, -50, 3000}, {-40, 30, -4000}});
  for (const Slots& s : slots)
    for (int k = 1; k < 11; ++k) {
      EXPECT_GT(s.slot[k], 0.0f) << "slot " << k;
      EXPECT_LE(s.slot[k], 999.0f) << "slot " << k;
    }
  EXPECT_LT(slots[2].slot[0], 0.0f) << "the terrain below z 0 is solid";
}

TEST_F(Assembly, SlotZeroIsTheTerrainAloneAndCallsRepeatExactly) {
  std::vector<Vec4> points = scenePoints();
  std::vector<Case> cases;
  for (size_t i = 0; i < points.size(); ++i) {
    const Vec4& q = points[(i * 7 + 3) % points.size()];  // some other point between the two calls
    cases.push_back({points[i], {3, q.x, q.y, q.z}});
  }
  std::vector<Vec4> out = probe_->run(cases);
  for (size_t i = 0; i < points.size(); ++i) {
    SCOPED_TRACE(::testing::Message() << "at (" << points[i].x << ", " << points[i].y << ", " << points[i].z << ")");
    EXPECT_EQ(out[i].x, 1.0f) << "a second call at the same point leaves the same array and result";
    EXPECT_EQ(out[i].w, out[i].z) << "slot 0 holds the terrain's value, untouched by the objects";
  }
}

}  // namespace
