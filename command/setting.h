// Settings a command takes from its environment, each by one rule: a plain
// decimal (digits, no leading 0 but for 0 itself, and for a setting that
// takes fractions a point and more digits; no sign, exponent, space or other
// base) within the setting's range.
// Anything else is a wrong setting, named like a wrong option: the command
// ends with kExitUsage before it has done anything, rather than run on with a
// value nobody asked for. Set to nothing is the same as not set.
#pragma once

#include <optional>
#include <string>

namespace hollow::command {

struct Setting {
  const char* name;     // the environment variable
  const char* kind;     // what it holds, for the message: "a whole number", "a number of seconds"
  double least, most;   // its range, both ends included
  bool fractions;       // whether it takes a point and more digits
};

// The setting's value, or nothing where it is not set; throws
// UsageError naming it, its range and what it holds where it is
// anything but a plain decimal in its range.
std::optional<double> settingValue(const Setting& setting);

// Whether `text` is a plain decimal by that rule (a point and more digits
// only where `fractions`), for values read from elsewhere by the same rule.
bool isPlainDecimal(const std::string& text, bool fractions);

}  // namespace hollow::command
