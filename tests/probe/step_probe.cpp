#include "step_probe.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace hollow::probe {

namespace {

// Resets every slot to b.x, runs the step at a.xyz and returns its (one or two)
// slots and the lowest and highest of the others.
Routine stepRoutine(const StepProbe::Step& step) {
  if (step.slots.empty() || step.slots.size() > 2)
    throw std::invalid_argument(step.routine + ": a step probe reads one or two slots");
  const std::string first = step.slots[0], second = step.slots.back();
  return {step.routine, R"(
  Slots slots;
  for (int k = 0; k < SLOT_COUNT; k++) slots.d[k] = b.x;
  )" + step.routine + R"((a.xyz, slots);
  float lowest = 1e30;
  float highest = -1e30;
  for (int k = 0; k < SLOT_COUNT; k++) {
    if (k == )" + first + " || k == " + second + R"() continue;
    lowest = min(lowest, slots.d[k]);
    highest = max(highest, slots.d[k]);
  }
  return vec4(slots.d[)" + first + "], slots.d[" + second + "], lowest, highest);"};
}

}  // namespace

StepProbe::StepProbe(const GlslSources& sources, const std::vector<Step>& steps, const std::vector<StandIn>& standIns)
    : steps_(steps) {
  std::vector<Routine> routines;
  for (const Step& s : steps) routines.push_back(stepRoutine(s));
  probe_ = std::make_unique<Probe>(sources, routines, standIns);
}

const StepProbe::Step& StepProbe::step(const std::string& routine) const {
  for (const Step& s : steps_)
    if (s.routine == routine) return s;
  throw std::invalid_argument("the step probe has no step " + routine);
}

std::vector<StepProbe::Result> StepProbe::run(const std::string& routine, const std::vector<Vec4>& points,
                                              float start) const {
  std::vector<Case> cases;
  for (const Vec4& p : points) cases.push_back({p, {start, 0, 0, 0}});
  std::vector<Result> results;
  for (const Vec4& r : probe_->run(routine, cases)) {
    Result result{{r.x}, r.z, r.w};
    if (step(routine).slots.size() == 2) result.slots.push_back(r.y);
    results.push_back(result);
  }
  return results;
}

std::vector<StepProbe::Result> StepProbe::alone(const std::string& routine, const std::vector<Vec4>& points) const {
  const float far = static_cast<float>(programConstant("FAR"));
  std::vector<Result> out = run(routine, points, far);
  for (size_t i = 0; i < out.size(); ++i) {
    EXPECT_EQ(out[i].lowestOther, far) << routine << " at (" << points[i].x << ", " << points[i].y << ", "
                                       << points[i].z << ") wrote another slot";
    EXPECT_EQ(out[i].highestOther, far) << routine << " at (" << points[i].x << ", " << points[i].y << ", "
                                        << points[i].z << ") wrote another slot";
  }
  return out;
}

void StepProbe::check(const std::string& routine, double tolerance, const std::vector<StepRow>& rows) const {
  const Step& s = step(routine);
  std::vector<Vec4> points;
  for (const StepRow& row : rows) points.push_back(row.p);
  std::vector<Result> out = alone(routine, points);
  for (size_t i = 0; i < rows.size(); ++i) {
    const StepRow& row = rows[i];
    SCOPED_TRACE(::testing::Message() << routine << ": " << row.what << " at (" << row.p.x << ", " << row.p.y << ", "
                                      << row.p.z << ")");
    if (row.slots.size() > s.slots.size()) ADD_FAILURE() << "the row expects more slots than the step writes";
    for (size_t k = 0; k < row.slots.size() && k < s.slots.size(); ++k)
      if (!std::isnan(row.slots[k]))
        EXPECT_NEAR(out[i].slots[k], row.slots[k], row.tolerance < 0.0 ? tolerance : row.tolerance) << s.slots[k];
  }
}

}  // namespace hollow::probe
