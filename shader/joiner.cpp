#include "joiner.h"

#include <fstream>
#include <sstream>
#include <stdexcept>

#include "glsl_tokens.h"

namespace hollow {

using glsl::Lexer;
using glsl::Token;
using glsl::Tokens;

namespace {

// Whether two tokens written side by side would be read as something else.
bool wouldMerge(std::string_view first, std::string_view second) {
  // A slash before a slash or a star would open a comment.
  if (first.back() == '/' && (second.front() == '/' || second.front() == '*')) return true;
  const std::string joined = std::string(first) + std::string(second);
  Lexer lexer(joined, "two tokens");
  Token token;
  return !lexer.next(token) || token.end != first.size();
}

}  // namespace

std::string joinGlsl(const GlslSources& sources) {
  std::string text;
  std::string_view last;
  for (const auto& [name, source] : sources) {
    const Tokens tokens(source, name);
    for (size_t i = 0; i < tokens.size(); ++i) {
      const std::string_view token = tokens.view(i);
      if (token == "#") throw std::runtime_error(name + ": preprocessor lines cannot stand in a one-line program");
      if (!last.empty() && wouldMerge(last, token)) text += ' ';
      text += token;
      last = token;
    }
  }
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
