#include "message.h"

#include <cassert>
#include <cstdio>

namespace hollow::command {

std::string printable(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    const unsigned char byte = static_cast<unsigned char>(c);
    if (byte >= 0x20 && byte != 0x7f) {
      out += c;
      continue;
    }
    char escaped[5];
    std::snprintf(escaped, sizeof escaped, "\\x%02X", byte);
    out += escaped;
  }
  return out;
}

std::string fill(const MessageForm& form, std::initializer_list<std::string_view> values) {
  std::string out;
  const std::string_view text = form.text;
  const std::string_view* value = values.begin();
  size_t from = 0;
  for (size_t at = text.find("{}"); at != std::string_view::npos; at = text.find("{}", from)) {
    assert(value != values.end() && "a message form has more {} than values");
    out.append(text, from, at - from);
    out += printable(*value++);
    from = at + 2;
  }
  assert(value == values.end() && "a message form has fewer {} than values");
  out.append(text, from, std::string_view::npos);
  return out;
}

}  // namespace hollow::command
