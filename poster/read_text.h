// Reading text that another program or a file wrote: whole numbers by the
// rule of the commands' settings (digits, no sign, no leading 0 but for 0
// itself), and lists cut at a separator.
#pragma once

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "setting.h"

namespace hollow::poster {

// The number `text` is, if it is a plain decimal of at most `most`.
inline std::optional<long long> wholeNumber(const std::string& text, long long most) {
  constexpr size_t kMostDigits = 18;  // below 2^63, so that strtoll cannot overflow
  if (!command::isPlainDecimal(text, false) || text.size() > kMostDigits) return std::nullopt;
  const long long value = std::strtoll(text.c_str(), nullptr, 10);
  if (value > most) return std::nullopt;
  return value;
}

// Every item between separators, empty ones too: "a,,b" is a, "" and b.
inline std::vector<std::string> split(const std::string& text, char separator) {
  std::vector<std::string> items;
  size_t from = 0;
  for (;;) {
    const size_t at = text.find(separator, from);
    items.push_back(text.substr(from, at == std::string::npos ? std::string::npos : at - from));
    if (at == std::string::npos) return items;
    from = at + 1;
  }
}

// The items each ended by `terminator` (lines, NUL-ended records); a last
// one without its terminator is an item too. Nothing for "".
inline std::vector<std::string> terminated(const std::string& text, char terminator) {
  std::vector<std::string> items = split(text, terminator);
  if (items.back().empty()) items.pop_back();
  return items;
}

}  // namespace hollow::poster
