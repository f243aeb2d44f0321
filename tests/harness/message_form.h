// Matching a message by its family: the form's words in order on one line,
// any text in place of each "{}".
#pragma once

#include <regex>
#include <string>

#include "message.h"

namespace hollow::test {

inline bool says(const std::string& text, const command::MessageForm& form) {
  static const std::string special = "\\^$.|?*+()[]{}";
  std::string pattern;
  const std::string words = form.text;
  for (size_t i = 0; i < words.size(); ++i) {
    if (words.compare(i, 2, "{}") == 0) {
      pattern += "[^\\n]*";
      ++i;
    } else {
      if (special.find(words[i]) != std::string::npos) pattern += '\\';
      pattern += words[i];
    }
  }
  return std::regex_search(text, std::regex(pattern));
}

}  // namespace hollow::test
