#include "joiner.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string_view>

namespace hollow {

namespace {

// The text's tokens are names, numbers and punctuation; white space and
// comments only separate them.
enum class Kind { Name, Number, Punctuation };

struct Token {
  Kind kind;
  size_t begin, end;
};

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

// Reads a GLSL text one token at a time. `source` names the text in messages.
class Lexer {
 public:
  Lexer(std::string_view text, std::string source) : text_(text), source_(std::move(source)) {}

  // The next token, or false at the end of the text.
  bool next(Token& token) {
    skipSpaceAndComments();
    if (at_ == text_.size()) return false;
    const size_t begin = at_;
    token = {lexOne(), begin, at_};
    return true;
  }

 private:
  void skipSpaceAndComments() {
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

  // Moves past one token and says what it is.
  Kind lexOne() {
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

  std::string_view text_;
  std::string source_;
  size_t at_ = 0;
};

// A text and its tokens, read once.
struct Tokens {
  Tokens(const std::string& text, const std::string& source = "the program text") : text(text) {
    Lexer lexer(text, source);
    for (Token token; lexer.next(token);) list.push_back(token);
  }

  size_t size() const { return list.size(); }
  std::string_view view(size_t i) const { return std::string_view(text).substr(list[i].begin, list[i].end - list[i].begin); }
  std::string name(size_t i) const { return std::string(view(i)); }
  bool is(size_t i, std::string_view s) const { return i < list.size() && view(i) == s; }
  bool isName(size_t i) const { return i < list.size() && list[i].kind == Kind::Name; }

  // The token that closes the bracket opened at `open`, or npos.
  size_t closing(size_t open) const {
    const std::string_view opening = view(open), closer = opening == "(" ? ")" : opening == "[" ? "]" : "}";
    int depth = 0;
    for (size_t i = open; i < list.size(); ++i) {
      if (view(i) == opening) ++depth;
      if (view(i) == closer && --depth == 0) return i;
    }
    return std::string::npos;
  }

  const std::string& text;
  std::vector<Token> list;
};

// A text written out again from its start, with spans of it replaced in order.
class Rewrite {
 public:
  explicit Rewrite(const std::string& text) : text_(text) {}

  void replace(size_t begin, size_t end, std::string_view with) {
    out_.append(text_, copied_, begin - copied_);
    out_ += with;
    copied_ = end;
  }

  std::string finish() { return out_.append(text_, copied_, std::string::npos); }

 private:
  const std::string& text_;
  std::string out_;
  size_t copied_ = 0;
};

// Whether two tokens written side by side would be read as something else.
bool wouldMerge(std::string_view first, std::string_view second) {
  // A slash before a slash or a star would open a comment.
  if (first.back() == '/' && (second.front() == '/' || second.front() == '*')) return true;
  const std::string joined = std::string(first) + std::string(second);
  Lexer lexer(joined, "two tokens");
  Token token;
  return !lexer.next(token) || token.end != first.size();
}

// GLSL's keywords, types and built-in functions: never declared by the
// program, never handed out as a short name.
const std::set<std::string>& glslNames() {
  static const std::set<std::string> names = {
      "attribute", "const", "uniform", "varying", "break", "continue", "do", "for", "while", "if", "else", "in",
      "out", "inout", "float", "int", "void", "bool", "true", "false", "discard", "return", "struct", "mat2", "mat3",
      "mat4", "vec2", "vec3", "vec4", "ivec2", "ivec3", "ivec4", "bvec2", "bvec3", "bvec4", "sampler1D",
      "sampler2D", "sampler3D", "samplerCube", "sampler1DShadow", "sampler2DShadow", "asm", "class", "union",
      "enum", "typedef", "template", "this", "packed", "goto", "switch", "default", "inline", "noinline",
      "volatile", "public", "static", "extern", "external", "interface", "long", "short", "double", "half",
      "fixed", "unsigned", "input", "output", "hvec2", "hvec3", "hvec4", "dvec2", "dvec3", "dvec4", "fvec2",
      "fvec3", "fvec4", "sizeof", "cast", "namespace", "using", "lowp", "mediump", "highp", "precision",
      "invariant", "radians", "degrees", "sin", "cos", "tan", "asin", "acos", "atan", "pow", "exp", "log",
      "exp2", "log2", "sqrt", "inversesqrt", "abs", "sign", "floor", "ceil", "fract", "mod", "min", "max",
      "clamp", "mix", "step", "smoothstep", "length", "distance", "dot", "cross", "normalize", "faceforward",
      "reflect", "refract", "matrixCompMult", "lessThan", "lessThanEqual", "greaterThan", "greaterThanEqual",
      "equal", "notEqual", "any", "all", "not", "texture1D", "texture2D", "texture3D", "textureCube", "dFdx",
      "dFdy", "fwidth", "noise1", "noise2", "noise3", "noise4", "main", "R"};
  return names;
}

bool isTypeName(const std::string& name, const std::set<std::string>& structs) {
  static const std::set<std::string> types = {"float", "int",   "bool",  "void",  "vec2",  "vec3",  "vec4",
                                              "ivec2", "ivec3", "ivec4", "bvec2", "bvec3", "bvec4", "mat2",
                                              "mat3",  "mat4",  "sampler2D"};
  return types.count(name) || structs.count(name);
}

// One to four letters of one of GLSL's component sets, as in p.xy or c.rgb.
bool couldBeSwizzle(const std::string& name) {
  if (name.empty() || name.size() > 4) return false;
  for (const char* set : {"xyzw", "rgba", "stpq"})
    if (name.find_first_not_of(set) == std::string::npos) return true;
  return false;
}

// The n-th short name: a to Z, then two characters.
std::string shortName(size_t n) {
  static const std::string first = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
  static const std::string second = first + "0123456789_";
  if (n < first.size()) return std::string(1, first[n]);
  n -= first.size();
  if (n >= first.size() * second.size()) throw std::runtime_error("more names than two characters can give");
  return std::string(1, first[n / second.size()]) + second[n % second.size()];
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

std::string shortenNames(const std::string& text) {
  const Tokens t(text);
  std::map<std::string, size_t> uses;
  for (size_t i = 0; i < t.size(); ++i)
    if (t.isName(i)) ++uses[t.name(i)];

  // Declared names: a type in front ("vec3 p", "struct S"), or a comma in a
  // declaration's list of names ("float a=f(x,y),b"). Struct-typed names are
  // kept apart: a name after their dot is a field.
  std::set<std::string> structs, declared, fields, structTyped, otherTyped;
  auto declarable = [&](size_t i) {
    return t.isName(i) && !glslNames().count(t.name(i)) && t.view(i).substr(0, 3) != "gl_";
  };
  auto declare = [&](size_t i, const std::string& type, bool inStruct) {
    declared.insert(t.name(i));
    (structs.count(type) ? structTyped : otherTyped).insert(t.name(i));
    if (inStruct) fields.insert(t.name(i));
  };
  // The names of the declaration whose first name stands at `first`, up to its
  // semicolon or the bracket that closes around it; a comma followed by a type
  // is the next parameter, which declares itself.
  auto declareList = [&](size_t first, const std::string& type, bool inStruct) {
    declare(first, type, inStruct);
    int depth = 0;
    for (size_t i = first + 1; i < t.size(); ++i) {
      const std::string_view s = t.view(i);
      if (s == "(" || s == "[" || s == "{") ++depth;
      else if ((s == ")" || s == "]" || s == "}") && depth-- == 0) return;
      else if (s == ";" && depth == 0) return;
      else if (s == "," && depth == 0) {
        if (!declarable(i + 1) || isTypeName(t.name(i + 1), structs)) return;
        declare(++i, type, inStruct);
      }
    }
  };
  int structDepth = 0;
  std::string openedStruct;
  for (size_t i = 0; i < t.size(); ++i) {
    const std::string_view s = t.view(i);
    if (structDepth > 0 && s == "{") ++structDepth;
    if (structDepth > 0 && s == "}" && --structDepth == 0 && declarable(i + 1)) declareList(i + 1, openedStruct, false);
    if (!declarable(i) || i == 0 || !t.isName(i - 1)) continue;
    const std::string before = t.name(i - 1);
    if (before == "struct") {
      structs.insert(t.name(i));
      declared.insert(t.name(i));
      if (t.is(i + 1, "{")) {
        openedStruct = t.name(i);
        structDepth = 1;
        ++i;
      }
    } else if (isTypeName(before, structs)) {
      if (t.is(i + 1, "(")) declare(i, before, structDepth > 0);
      else declareList(i, before, structDepth > 0);
    }
  }
  for (const std::string& n : structTyped)
    if (otherTyped.count(n))
      throw std::runtime_error("the name " + n + " is declared with a struct type and with another type, so what " +
                               "follows its dot cannot be told from a swizzle; give one of them another name");

  // The most used names get the shortest; no short name may meet a name kept as it is.
  std::vector<std::string> order(declared.begin(), declared.end());
  std::stable_sort(order.begin(), order.end(), [&](const auto& a, const auto& b) { return uses[a] > uses[b]; });
  std::set<std::string> taken;
  for (const auto& [n, count] : uses)
    if (!declared.count(n)) taken.insert(n);
  std::map<std::string, std::string> renamed;
  size_t next = 0;
  for (const std::string& n : order) {
    std::string candidate;
    do candidate = shortName(next++);
    while (taken.count(candidate) || glslNames().count(candidate));
    renamed[n] = candidate;
  }

  // After a dot a name is a field only where the dot follows a struct-typed
  // name, or follows an expression and the name cannot be a swizzle.
  auto isField = [&](size_t i) {
    const std::string n = t.name(i);
    if (!fields.count(n)) return false;
    if (i >= 2 && t.isName(i - 2)) return structTyped.count(t.name(i - 2)) > 0;
    if (couldBeSwizzle(n))
      throw std::runtime_error("the field " + n + " is named like a swizzle and follows an expression: cannot tell "
                               "which it is; give the field another name");
    return true;
  };

  Rewrite out(text);
  for (size_t i = 0; i < t.size(); ++i) {
    if (!t.isName(i)) continue;
    auto it = renamed.find(t.name(i));
    if (it == renamed.end() || (i > 0 && t.is(i - 1, ".") && !isField(i))) continue;
    out.replace(t.list[i].begin, t.list[i].end, it->second);
  }
  return out.finish();
}

namespace {

struct Span {
  size_t begin, end;
};

// A routine's definition in a joined text: a type, its name, a parameter list
// and a body in braces. `name` is where its name stands, `body` where the body
// starts, just after the opening brace.
struct RoutineSpan {
  Span whole{std::string::npos, 0}, name{0, 0};
  size_t body = 0;
  bool found() const { return whole.begin != std::string::npos; }
};

RoutineSpan locateRoutine(const std::string& text, const std::string& name) {
  const Tokens t(text);
  for (size_t i = 1; i < t.size(); ++i) {
    if (!t.isName(i) || t.view(i) != name || !t.isName(i - 1) || !t.is(i + 1, "(")) continue;
    const size_t close = t.closing(i + 1);
    if (close == std::string::npos || !t.is(close + 1, "{")) continue;
    const size_t end = t.closing(close + 1);
    if (end == std::string::npos) throw std::runtime_error("the routine " + name + " has no closing brace");
    return {{t.list[i - 1].begin, t.list[end].end}, {t.list[i].begin, t.list[i].end}, t.list[close + 1].end};
  }
  return {};
}

RoutineSpan findRoutine(const std::string& text, const std::string& name) {
  RoutineSpan s = locateRoutine(text, name);
  if (!s.found()) throw std::runtime_error("the program defines no routine " + name);
  return s;
}

// Where a constant's value stands: "const T NAME=value;".
Span findConstantValue(const std::string& text, const std::string& name) {
  const Tokens t(text);
  for (size_t i = 2; i < t.size(); ++i) {
    if (!t.isName(i) || t.view(i) != name || !t.is(i + 1, "=") || !t.isName(i - 1) || !t.is(i - 2, "const")) continue;
    for (size_t end = i + 2; end < t.size(); ++end)
      if (t.is(end, ";")) return {t.list[i + 1].end, t.list[end].begin};
    break;
  }
  throw std::runtime_error("the program declares no constant " + name);
}

std::string spanText(const std::string& text, Span s) { return text.substr(s.begin, s.end - s.begin); }

// The text with the span replaced by `insert`.
std::string splice(const std::string& text, Span s, const std::string& insert) {
  return text.substr(0, s.begin) + insert + text.substr(s.end);
}

}  // namespace

bool definesRoutine(const std::string& text, const std::string& name) { return locateRoutine(text, name).found(); }

std::string routineDefinition(const std::string& text, const std::string& name) {
  return spanText(text, findRoutine(text, name).whole);
}

std::string replaceRoutine(const std::string& text, const std::string& name, const std::string& definition) {
  return splice(text, findRoutine(text, name).whole, definition);
}

std::string renameRoutine(const std::string& text, const std::string& name, const std::string& newName) {
  return splice(text, findRoutine(text, name).name, newName);
}

std::string prependToRoutine(const std::string& text, const std::string& name, const std::string& statements) {
  size_t body = findRoutine(text, name).body;
  return splice(text, {body, body}, statements);
}

std::string constantValue(const std::string& text, const std::string& name) {
  return spanText(text, findConstantValue(text, name));
}

std::string setConstant(const std::string& text, const std::string& name, const std::string& value) {
  return splice(text, findConstantValue(text, name), value);
}

std::string integerConstantsAsLiterals(const std::string& text) {
  const Tokens t(text);
  // "const int NAME=digits;": its six tokens, from where each declaration starts.
  constexpr size_t kDeclarationTokens = 6;
  auto isWholeNumber = [&](size_t i) {
    return i < t.size() && t.list[i].kind == Kind::Number &&
           t.view(i).find_first_not_of("0123456789") == std::string_view::npos;
  };
  std::map<std::string, std::string> literals;
  std::set<size_t> declarations;
  for (size_t i = 0; i + kDeclarationTokens <= t.size(); ++i) {
    if (!t.is(i, "const") || !t.is(i + 1, "int") || !t.isName(i + 2) || !t.is(i + 3, "=") || !isWholeNumber(i + 4) ||
        !t.is(i + 5, ";"))
      continue;
    if (!literals.emplace(t.name(i + 2), t.name(i + 4)).second)
      throw std::runtime_error("the constant " + t.name(i + 2) + " is declared twice");
    declarations.insert(i);
  }

  Rewrite out(text);
  for (size_t i = 0; i < t.size(); ++i) {
    if (declarations.count(i)) {
      out.replace(t.list[i].begin, t.list[i + kDeclarationTokens - 1].end, "");
      i += kDeclarationTokens - 1;
      continue;
    }
    if (!t.isName(i)) continue;
    auto it = literals.find(t.name(i));
    if (it == literals.end() || (i > 0 && t.is(i - 1, "."))) continue;
    if (i > 0 && t.isName(i - 1) && isTypeName(t.name(i - 1), {}))
      throw std::runtime_error("the name " + it->first + " is both an integer constant and declared again");
    out.replace(t.list[i].begin, t.list[i].end, it->second);
  }
  return out.finish();
}

std::string readTextFile(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  if (!f) throw std::runtime_error("cannot read " + path);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

}  // namespace hollow
