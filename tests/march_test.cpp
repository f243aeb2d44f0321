// The primary march and the surface probe on fixture distance fields whose
// answers can be worked out by hand.
#include <gtest/gtest.h>

#include <cmath>

#include "probe.h"

namespace {

using hollow::probe::Case;
using hollow::probe::Probe;
using hollow::probe::Vec4;

// Stands in for the scene: field chosen per case, every call counted.
const char* const kFixtureScene = R"(
vec4 fixture;
float calls;
float sceneDistance(vec3 p) {
  calls += 1.0;
  for (int k = 1; k < 11; k++) slotDistance[k] = FAR;
  float d = -1.0;                                          // inside a solid everywhere
  if (fixture.x == 0.0) d = p.z;                           // ground plane
  if (fixture.x == 1.0) d = 1.5 * p.z;                     // plane that overstates its distance
  if (fixture.x == 2.0) d = 1.0;                           // nothing ever nearer than 1
  if (fixture.x == 3.0) d = length(p) - 1.0;               // unit sphere
  if (fixture.x == 4.0) d = min(p.z, fixture.y - p.x);     // ground, and a wall at x = w
  slotDistance[0] = d;
  if (fixture.x == 2.0) slotDistance[3] = 0.5 + p.x;       // a slot that depends on the point
  return d;
}
)";

// b = (field, field parameter, routine, 0).
const char* const kBody = R"(
  fixture = b;
  calls = 0.0;
  if (b.z == 0.0) return vec4(marchRay(a.xyz, vec3(0.0, 0.0, -1.0)), calls);
  if (b.z == 1.0) return vec4(marchRay(a.xyz, vec3(1.0, 0.0, 0.0)), calls);
  if (b.z == 2.0) return vec4(surfaceNormal(a.xyz), calls);
  if (b.z == 3.0) return vec4(occlusionProbe(a.xyz, vec3(0.0, 0.0, 1.0)), 0.0, 0.0, calls);
  if (b.z == 4.0) {
    vec3 p = marchRay(a.xyz, vec3(1.0, 0.0, 0.0));
    return vec4(float(nearestSlot()), slotDistance[3], p.x, calls);
  }
  for (int k = 0; k < 11; k++) slotDistance[k] = FAR;
  for (int k = 0; k < 11; k++) {
    if (float(k) == a.x) slotDistance[k] = a.y;
    if (float(k) == a.z) slotDistance[k] = a.w;
  }
  if (b.y == 1.0) slotDistance[0] = 0.25;
  return vec4(float(nearestSlot()));
)";

enum Field { kGround, kOverstated, kNothingNear, kSphere, kWall, kInside };
enum Routine { kMarchDown, kMarchAcross, kNormal, kOcclusion, kMarchThenSlot, kSlotOnly };

class March : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    probe_ = new Probe(hollow::probe::withFile(hollow::probe::programSourcesUpTo("march.glsl"),
                                               "scene/assembly.glsl", kFixtureScene),
                       kBody);
  }
  static void TearDownTestSuite() { delete probe_; }
  static Vec4 eval(Routine routine, Field field, Vec4 a, float parameter = 0.0f) {
    return probe_->run(std::vector<Case>{{a, {static_cast<float>(field), parameter, static_cast<float>(routine), 0}}})[0];
  }
  static Probe* probe_;
};
Probe* March::probe_ = nullptr;

TEST_F(March, TakesTheFirstStepEvenWhenTheOriginIsOnASurface) {
  // The origin already passes the hit test; the march still steps by its distance.
  Vec4 r = eval(kMarchAcross, kGround, {0, 0, 0.00005f});
  EXPECT_FLOAT_EQ(r.x, 0.00005f);
  EXPECT_EQ(r.w, 2.0f) << "one call at the origin, one after the first step";
}

TEST_F(March, StopsOnTheGroundFromAbove) {
  Vec4 r = eval(kMarchDown, kGround, {3, 4, 10});
  EXPECT_EQ(r.x, 3.0f);
  EXPECT_EQ(r.y, 4.0f);
  EXPECT_NEAR(r.z, 0.0f, 1e-4f);
}

TEST_F(March, StepsBackAfterOvershootingIntoASolid) {
  // d = 1.5 z from z = 1: each step takes z to -z/2, so it ends at 0.5^14 after
  // alternating in and out; a march that never stepped back would end below 0.
  Vec4 r = eval(kMarchDown, kOverstated, {0, 0, 1});
  EXPECT_FLOAT_EQ(r.z, std::ldexp(1.0f, -14));
  EXPECT_EQ(r.w, 15.0f);
}

TEST_F(March, ShadesARayThatNeverConvergesAtItsLastStep) {
  // Distance 1 everywhere: 256 steps of 1 after the call at the origin, 257
  // calls, and the slot chosen from the distances at that last point.
  Vec4 r = eval(kMarchAcross, kNothingNear, {-300, 0, 0});
  EXPECT_EQ(r.x, -300.0f + 256.0f);
  EXPECT_EQ(r.w, 257.0f);
  Vec4 slot = eval(kMarchThenSlot, kNothingNear, {-300, 0, 0});
  EXPECT_EQ(slot.y, 0.5f + (-300.0f + 256.0f)) << "slot 3 read where the march stopped";
  EXPECT_EQ(slot.x, 3.0f) << "slot 3 reads -43.5 there, below slot 0's 1";
}

TEST_F(March, ChoosesTheSmallestSlotAndTheLowerOnATie) {
  struct Row { Vec4 slots; bool slotZeroNear; float expected; const char* what; };
  const Row rows[] = {
      {{4, 0.3f, 7, 0.3f}, false, 4, "tie between 4 and 7"},
      {{7, 0.3f, 4, 0.3f}, false, 4, "tie, written the other way round"},
      {{2, 0.25f, 9, 1}, true, 0, "tie with slot 0"},
      {{5, -2, 3, -1}, false, 5, "more negative wins"},
      {{10, 0.1f, 1, 0.2f}, true, 10, "slot 10 smallest"},
      {{1, 999, 2, 999}, false, 0, "all at FAR"},
  };
  for (const Row& row : rows) {
    Vec4 r = probe_->run(std::vector<Case>{{row.slots, {0, row.slotZeroNear ? 1.0f : 0.0f, kSlotOnly, 0}}})[0];
    EXPECT_EQ(r.x, row.expected) << row.what;
  }
}

TEST_F(March, NormalFromFourTapsIsTheGradient) {
  Vec4 ground = eval(kNormal, kGround, {5, 6, 0});
  EXPECT_NEAR(ground.x, 0.0f, 1e-6f);
  EXPECT_NEAR(ground.y, 0.0f, 1e-6f);
  EXPECT_NEAR(ground.z, 1.0f, 1e-6f);
  EXPECT_EQ(ground.w, 4.0f) << "four taps, none at the point itself";
  Vec4 sphere = eval(kNormal, kSphere, {0.6f, 0.0f, 0.8f});
  EXPECT_NEAR(sphere.x, 0.6f, 1e-3f);
  EXPECT_NEAR(sphere.y, 0.0f, 1e-3f);
  EXPECT_NEAR(sphere.z, 0.8f, 1e-3f);
}

TEST_F(March, NormalIsAUnitVectorWhereTheTapsCancel) {
  for (Field field : {kNothingNear, kInside}) {
    Vec4 n = eval(kNormal, field, {1, 2, 3});
    EXPECT_FALSE(std::isnan(n.x) || std::isnan(n.y) || std::isnan(n.z));
    EXPECT_NEAR(n.x * n.x + n.y * n.y + n.z * n.z, 1.0f, 1e-6f);
  }
}

TEST_F(March, OcclusionFromFiveSamples) {
  struct Row { Field field; float wall; float expected; const char* what; };
  const Row rows[] = {
      {kGround, 0, 1.0f, "open ground"},
      {kWall, 0.05f, 0.1f + 0.9f * (0.05f / 0.16f), "wall 0.05 away: the largest sample decides"},
      {kWall, 0.12f, 0.1f + 0.9f * (0.12f / 0.16f), "wall 0.12 away"},
      {kWall, 0.2f, 1.0f, "wall beyond the highest sample"},
      {kInside, 0, 0.1f, "samples inside a solid"},
  };
  for (const Row& row : rows) {
    Vec4 r = eval(kOcclusion, row.field, {0, 0, 0}, row.wall);
    EXPECT_NEAR(r.x, row.expected, 1e-5f) << row.what;
    EXPECT_EQ(r.w, 5.0f) << row.what << ": five samples";
  }
}

}  // namespace
