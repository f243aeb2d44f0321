// Tables of single values: each row an input, the value expected in the first
// component of a routine's result there, and what the row shows.
#pragma once

#include <string>
#include <vector>

#include "probe.h"

namespace hollow::probe {

struct ValueRow {
  Vec4 a;
  double expected;
  std::string what;
  double tolerance = -1.0;  // negative: the table's
};

// Runs the rows through the routine at once and expects each value within its tolerance.
void checkValues(const Probe& probe, const std::string& routine, double tolerance, const std::vector<ValueRow>& rows);

}  // namespace hollow::probe
