// Object steps run alone, and the tables that check them. Every slot starts at
// FAR (or a value the test gives), the step runs at a world point, and back come
// the slots it writes and the lowest and highest of all the others, which must
// not have moved:
//
//   StepProbe probe(programSourcesUpTo("scene/keeps.glsl"), {{"addGatehouse", {"SLOT_DARK_METAL"}}});
//   probe.check("addGatehouse", 5e-5, {{inGatehouse(0, 0, 1), {0.7}, "in the passage"}});
//
// Slots are named as the program names them.
#pragma once

#include <cmath>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "probe.h"

namespace hollow::probe {

// A row's expected value for a slot it says nothing about.
constexpr double kUnchecked = NAN;

// One world point and the values expected there of the step's slots, in the
// order the step lists them (kUnchecked for a slot not checked there); a
// negative tolerance is the table's.
struct StepRow {
  StepRow(Vec4 p, double first, std::string what, double tolerance = -1.0)
      : p(p), slots{first}, what(std::move(what)), tolerance(tolerance) {}
  StepRow(Vec4 p, double first, double second, std::string what, double tolerance = -1.0)
      : p(p), slots{first, second}, what(std::move(what)), tolerance(tolerance) {}
  Vec4 p;
  std::vector<double> slots;
  std::string what;
  double tolerance;
};

class StepProbe {
 public:
  // An object step by its routine's name, and the slots it writes.
  struct Step {
    std::string routine;
    std::vector<std::string> slots;
  };

  StepProbe(const GlslSources& sources, const std::vector<Step>& steps, const std::vector<StandIn>& standIns = {});

  struct Result {
    std::vector<float> slots;
    float lowestOther, highestOther;
  };
  // The step at each point with every slot starting at `start`.
  std::vector<Result> run(const std::string& routine, const std::vector<Vec4>& points, float start) const;

  // The step at each point from every slot at FAR, expecting the others to stay there.
  std::vector<Result> alone(const std::string& routine, const std::vector<Vec4>& points) const;

  // Expects each row's slot values within its tolerance, and every other slot still at FAR.
  void check(const std::string& routine, double tolerance, const std::vector<StepRow>& rows) const;

 private:
  const Step& step(const std::string& routine) const;

  std::vector<Step> steps_;
  std::unique_ptr<Probe> probe_;
};

}  // namespace hollow::probe
