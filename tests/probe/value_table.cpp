#include "value_table.h"

#include <gtest/gtest.h>

namespace hollow::probe {

void checkValues(const Probe& probe, const std::string& routine, double tolerance, const std::vector<ValueRow>& rows) {
  std::vector<Vec4> inputs;
  for (const ValueRow& row : rows) inputs.push_back(row.a);
  std::vector<Vec4> out = probe.run(routine, inputs);
  for (size_t i = 0; i < rows.size(); ++i) {
    const ValueRow& row = rows[i];
    EXPECT_NEAR(out[i].x, row.expected, row.tolerance < 0.0 ? tolerance : row.tolerance)
        << routine << ": " << row.what << " at (" << row.a.x << ", " << row.a.y << ", " << row.a.z << ", " << row.a.w
        << ")";
  }
}

}  // namespace hollow::probe
