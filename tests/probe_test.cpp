// The probe harness itself: routines run by name, stand-ins take their
// routine's place, and every mistake in a probe's set-up is refused by name
// instead of compiling into something else.
#include <gtest/gtest.h>

#include <stdexcept>

#include "probe.h"
#include "step_probe.h"

namespace {

using namespace hollow::probe;

const Probe& probe() {
  static const Probe built(programSourcesUpTo("toolkit.glsl"), {
      {"max3", "return vec4(max3(a.x, a.y, a.z));"},
      {"b", "return b;"},
      {"hash2", "return vec4(hash2(a.xy));"},
  }, {{"hash2", "float hashLevel; float hash2(vec2 q) { return 0.25 + q.x; }"}});
  return built;
}

TEST(Probe, RunsEachRoutineByItsName) {
  EXPECT_EQ(probe().eval("max3", {1, 5, 2}).x, 5.0f);
  Vec4 b = probe().eval("b", {1, 2, 3, 4}, {5, 6, 7, 8});
  EXPECT_EQ(b.x, 5.0f);
  EXPECT_EQ(b.w, 8.0f);
  std::vector<Vec4> many(3000, {0, 0, 0, 0});
  many[2999] = {7, 1, 1, 0};
  EXPECT_EQ(probe().run("max3", many)[2999].x, 7.0f) << "a table longer than a row of cases";
}

TEST(Probe, AStandInTakesItsRoutinesPlace) {
  EXPECT_EQ(probe().eval("hash2", {0.5f, 9}).x, 0.75f);
}

TEST(Probe, RefusesWhatItCannotDo) {
  EXPECT_THROW(probe().run("no such routine", std::vector<Vec4>{{}}), std::invalid_argument);
  EXPECT_THROW(probe().run(std::vector<Case>{{}}), std::invalid_argument) << "several routines, none named";
  EXPECT_THROW(Probe(programSourcesUpTo("toolkit.glsl"), {{"x", "return vec4(0.0);"}},
                     {{"noSuchRoutine", "float noSuchRoutine() { return 0.0; }"}}),
               std::runtime_error)
      << "a stand-in for a routine the program does not define";
  EXPECT_THROW(programSourcesUpTo("no/such.glsl"), std::invalid_argument);
  EXPECT_THROW(withoutFiles(programSources(), {"no/such.glsl"}), std::invalid_argument);
  EXPECT_THROW(programConstant("NO_SUCH_CONSTANT"), std::runtime_error);
  const Fixtures fixtures("k", {{"one", "d = 1.0;"}});
  EXPECT_EQ(fixtures["one"], 0.0f);
  EXPECT_THROW(fixtures["two"], std::invalid_argument);
  EXPECT_THROW(StepProbe(programSourcesUpTo("scene/keeps.glsl"), {{"addGatehouse", {}}}), std::invalid_argument)
      << "a step with no slot";
}

TEST(Probe, ProgramConstantsAreTheProgramsOwn) {
  EXPECT_EQ(programConstant("FAR"), 999.0);
  EXPECT_EQ(programConstant("SLOT_GROUND"), 0.0);
  EXPECT_EQ(programConstant("SLOT_COUNT"), 11.0);
}

// A vector constant read from the text is the value the driver gives it.
TEST(Probe, VectorConstantsAreTheValuesTheDriverGivesThem) {
  const Probe constants(programSourcesUpTo("lighting.glsl"), {
      {"RINGED_KEEP_CENTRE", "return vec4(RINGED_KEEP_CENTRE, 0.0);"},
      {"DIELECTRIC_REFLECTANCE", "return vec4(DIELECTRIC_REFLECTANCE, 0.0);"},
      {"CAMERA_POSITION", "return vec4(CAMERA_POSITION, 0.0);"},
  });
  for (const char* name : {"RINGED_KEEP_CENTRE", "DIELECTRIC_REFLECTANCE", "CAMERA_POSITION"}) {
    SCOPED_TRACE(name);
    const std::vector<double> read = programVector(name);
    ASSERT_EQ(read.size(), 3u);
    const Vec4 driver = constants.eval(name, {});
    EXPECT_EQ(static_cast<float>(read[0]), driver.x);
    EXPECT_EQ(static_cast<float>(read[1]), driver.y);
    EXPECT_EQ(static_cast<float>(read[2]), driver.z);
  }
  EXPECT_THROW(programVector("FAR"), std::runtime_error) << "a scalar";
  EXPECT_THROW(programConstant("RINGED_KEEP_CENTRE"), std::runtime_error) << "a vector";
  EXPECT_THROW(programVector("NO_SUCH_CONSTANT"), std::runtime_error);
}

}  // namespace
