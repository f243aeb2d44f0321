#include "joiner.h"

#include <cctype>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace hollow {

namespace {

bool isWordChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '.'; }

// Removes // and /* */ comments; every comment counts as white space.
std::string stripComments(const std::string& in, const std::string& name) {
  std::string out;
  for (size_t i = 0; i < in.size(); ++i) {
    if (in.compare(i, 2, "//") == 0) {
      while (i < in.size() && in[i] != '\n') ++i;
      out += ' ';
    } else if (in.compare(i, 2, "/*") == 0) {
      size_t end = in.find("*/", i + 2);
      if (end == std::string::npos) throw std::runtime_error(name + ": unterminated /* comment");
      i = end + 1;
      out += ' ';
    } else {
      if (in[i] == '#') throw std::runtime_error(name + ": preprocessor lines cannot stand in a one-line program");
      out += in[i];
    }
  }
  return out;
}

// Two tokens that would merge into another token without the space between them.
bool mustSeparate(char last, char next) {
  return (isWordChar(last) && isWordChar(next)) || ((last == '+' || last == '-') && last == next);
}

// Keeps a single space only where two tokens would otherwise merge.
void appendCompact(std::string& out, const std::string& in) {
  bool pendingSpace = false;
  for (char c : in) {
    if (std::isspace(static_cast<unsigned char>(c))) {
      pendingSpace = true;
      continue;
    }
    if (pendingSpace && !out.empty() && mustSeparate(out.back(), c)) out += ' ';
    pendingSpace = false;
    out += c;
  }
}

}  // namespace

std::string joinGlsl(const GlslSources& sources) {
  std::string text;
  // Each file starts as if after white space, so tokens never merge across files.
  for (const auto& [name, source] : sources) appendCompact(text, " " + stripComments(source, name));
  return text;
}

std::string readTextFile(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  if (!f) throw std::runtime_error("cannot read " + path);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

}  // namespace hollow
