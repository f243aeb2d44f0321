#include "glsl_tokens.h"

#include <algorithm>
#include <cctype>
#include <stdexcept>

namespace hollow::glsl {

namespace {

bool isNameStart(char c) { return std::isalpha(static_cast<unsigned char>(c)) || c == '_'; }
bool isNameChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }
bool isDigit(char c) { return std::isdigit(static_cast<unsigned char>(c)); }

// GLSL's operators of more than one character, the longest first.
const std::vector<std::string_view>& longOperators() {
  static const std::vector<std::string_view> operators = {"<<=", ">>=", "++", "--", "<<", ">>", "<=", ">=",
                                                          "==",  "!=",  "&&", "||", "^^", "+=", "-=", "*=",
                                                          "/=",  "%=",  "&=", "|=", "^="};
  return operators;
}

}  // namespace

bool Lexer::next(Token& token) {
  skipSpaceAndComments();
  if (at_ == text_.size()) return false;
  const size_t begin = at_;
  token = {lexOne(), begin, at_};
  return true;
}

void Lexer::skipSpaceAndComments() {
  while (at_ < text_.size()) {
    if (std::isspace(static_cast<unsigned char>(text_[at_]))) {
      ++at_;
    } else if (text_.compare(at_, 2, "//") == 0) {
      at_ = std::min(text_.find('\n', at_), text_.size());
    } else if (text_.compare(at_, 2, "/*") == 0) {
      const size_t end = text_.find("*/", at_ + 2);
      if (end == std::string_view::npos) throw std::runtime_error(source_ + ": unterminated /* comment");
      at_ = end + 2;
    } else {
      return;
    }
  }
}

Kind Lexer::lexOne() {
  const char c = text_[at_];
  if (isNameStart(c)) {
    while (at_ < text_.size() && isNameChar(text_[at_])) ++at_;
    return Kind::Name;
  }
  if (isDigit(c) || (c == '.' && at_ + 1 < text_.size() && isDigit(text_[at_ + 1]))) {
    // Everything that could continue a number belongs to it, so that 1e-5
    // is one token and 1.0.x is not taken for a number and a swizzle.
    const bool hex = text_.compare(at_, 2, "0x") == 0 || text_.compare(at_, 2, "0X") == 0;
    for (++at_; at_ < text_.size(); ++at_) {
      const char d = text_[at_], before = text_[at_ - 1];
      const bool sign = (d == '+' || d == '-') && (before == 'e' || before == 'E') && !hex;
      if (!isNameChar(d) && d != '.' && !sign) break;
    }
    return Kind::Number;
  }
  for (std::string_view op : longOperators())
    if (text_.compare(at_, op.size(), op) == 0) {
      at_ += op.size();
      return Kind::Punctuation;
    }
  ++at_;
  return Kind::Punctuation;
}

Tokens::Tokens(const std::string& text, const std::string& source) : text(text) {
  Lexer lexer(text, source);
  for (Token token; lexer.next(token);) list.push_back(token);
}

size_t Tokens::closing(size_t open) const {
  const std::string_view opening = view(open), closer = opening == "(" ? ")" : opening == "[" ? "]" : "}";
  int depth = 0;
  for (size_t i = open; i < list.size(); ++i) {
    if (view(i) == opening) ++depth;
    if (view(i) == closer && --depth == 0) return i;
  }
  return std::string::npos;
}

void Rewrite::replace(size_t begin, size_t end, std::string_view with) {
  out_.append(text_, copied_, begin - copied_);
  out_ += with;
  copied_ = end;
}

std::string Rewrite::finish() { return out_.append(text_, copied_, std::string::npos); }

bool isTypeName(const std::string& name, const std::set<std::string>& structs) {
  static const std::set<std::string> types = {"float", "int",   "bool",  "void",  "vec2",  "vec3",  "vec4",
                                              "ivec2", "ivec3", "ivec4", "bvec2", "bvec3", "bvec4", "mat2",
                                              "mat3",  "mat4",  "sampler2D"};
  return types.count(name) || structs.count(name);
}

}  // namespace hollow::glsl
