#include "setting.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "command_line_messages.h"
#include "option_table.h"

namespace hollow::command {

namespace {

constexpr char kDigits[] = "0123456789";

// A range's end as the manual page writes it: 3600, 0.01.
std::string shown(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.15g", value);
  return text;
}

}  // namespace

// Digits, and where `fractions` a point between digits. A whole part of more
// than one digit starts with 1 to 9: "010" is 8 to a reader that takes a
// leading 0 for octal (Mesa reads LP_NUM_THREADS so), and 10 to one that does
// not.
bool isPlainDecimal(const std::string& text, bool fractions) {
  const size_t point = fractions ? text.find('.') : std::string::npos;
  const std::string whole = text.substr(0, point);
  if (whole.empty() || whole.find_first_not_of(kDigits) != std::string::npos) return false;
  if (whole.size() > 1 && whole[0] == '0') return false;
  if (point == std::string::npos) return true;
  const std::string part = text.substr(point + 1);
  return !part.empty() && part.find_first_not_of(kDigits) == std::string::npos;
}

std::optional<double> settingValue(const Setting& setting) {
  const char* text = std::getenv(setting.name);
  if (!text || !*text) return std::nullopt;
  const bool plain = isPlainDecimal(text, setting.fractions);
  const double value = plain ? std::strtod(text, nullptr) : 0;
  if (!plain || value < setting.least || value > setting.most)
    throw UsageError(
        fill(kSettingWrong, {setting.name, setting.kind, shown(setting.least), shown(setting.most), text}));
  return value;
}

}  // namespace hollow::command
