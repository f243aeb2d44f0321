#include "joiner.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <map>
#include <regex>
#include <set>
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

bool isIdentifierStart(char c) { return std::isalpha(static_cast<unsigned char>(c)) || c == '_'; }
bool isIdentifierChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

// Where each identifier of the text starts and ends; numbers (with their
// exponents) are skipped so that the e of 1e5 is not taken for a name.
struct Token {
  size_t begin, end;
};

std::vector<Token> identifiers(const std::string& text) {
  std::vector<Token> tokens;
  for (size_t i = 0; i < text.size();) {
    char c = text[i];
    if (isIdentifierStart(c)) {
      size_t begin = i;
      while (i < text.size() && isIdentifierChar(text[i])) ++i;
      tokens.push_back({begin, i});
    } else if (std::isdigit(static_cast<unsigned char>(c)) ||
               (c == '.' && i + 1 < text.size() && std::isdigit(static_cast<unsigned char>(text[i + 1])))) {
      while (i < text.size() && (std::isalnum(static_cast<unsigned char>(text[i])) || text[i] == '.' ||
                                 ((text[i] == '+' || text[i] == '-') && (text[i - 1] == 'e' || text[i - 1] == 'E'))))
        ++i;
    } else {
      ++i;
    }
  }
  return tokens;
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

std::string shortenNames(const std::string& text) {
  const std::vector<Token> tokens = identifiers(text);
  auto name = [&](size_t i) { return text.substr(tokens[i].begin, tokens[i].end - tokens[i].begin); };
  auto afterWordAndSpace = [&](size_t i) {
    return i > 0 && tokens[i].begin == tokens[i - 1].end + 1 && text[tokens[i - 1].end] == ' ';
  };
  auto afterDot = [&](size_t i) { return tokens[i].begin > 0 && text[tokens[i].begin - 1] == '.'; };

  // Declared names: a type and one space in front ("vec3 p", "struct S").
  // Struct-typed names are kept apart: a name after their dot is a field.
  std::set<std::string> structs, declared, fields, structTyped, otherTyped;
  std::map<std::string, size_t> uses;
  int structDepth = 0;
  size_t scan = 0;
  for (size_t i = 0; i < tokens.size(); ++i) {
    for (; scan < tokens[i].begin; ++scan) {
      if (structDepth > 0 && text[scan] == '{') ++structDepth;
      if (structDepth > 0 && text[scan] == '}') --structDepth;
    }
    std::string n = name(i);
    ++uses[n];
    if (!afterWordAndSpace(i) || glslNames().count(n) || n.rfind("gl_", 0) == 0) continue;
    std::string before = name(i - 1);
    if (before == "struct") {
      structs.insert(n);
      declared.insert(n);
      structDepth = 1;
      scan = tokens[i].end;
      while (scan < text.size() && text[scan] != '{') ++scan;
      ++scan;
    } else if (isTypeName(before, structs)) {
      declared.insert(n);
      (structs.count(before) ? structTyped : otherTyped).insert(n);
      if (structDepth > 0) fields.insert(n);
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
    const std::string n = name(i);
    if (!fields.count(n)) return false;
    if (i > 0 && tokens[i - 1].end + 1 == tokens[i].begin) return structTyped.count(name(i - 1)) > 0;
    if (couldBeSwizzle(n))
      throw std::runtime_error("the field " + n + " is named like a swizzle and follows an expression: cannot tell "
                               "which it is; give the field another name");
    return true;
  };

  std::string out;
  size_t copied = 0;
  for (size_t i = 0; i < tokens.size(); ++i) {
    std::string n = name(i);
    auto it = renamed.find(n);
    if (it == renamed.end() || (afterDot(i) && !isField(i))) continue;
    out.append(text, copied, tokens[i].begin - copied);
    out += it->second;
    copied = tokens[i].end;
  }
  out.append(text, copied, std::string::npos);
  return out;
}

std::string joinGlsl(const GlslSources& sources) {
  std::string text;
  // Each file starts as if after white space, so tokens never merge across files.
  for (const auto& [name, source] : sources) appendCompact(text, " " + stripComments(source, name));
  return text;
}

namespace {

struct Span {
  size_t begin, end;
};

bool isNamed(const std::string& text, const Token& token, const std::string& name) {
  return token.end - token.begin == name.size() && text.compare(token.begin, name.size(), name) == 0;
}

// The word that ends just before `at`, and where it begins.
size_t wordBefore(const std::string& text, size_t at) {
  size_t begin = at;
  while (begin > 0 && isIdentifierChar(text[begin - 1])) --begin;
  return begin;
}

// A routine's definition in a joined text: its name is preceded by a type and
// a space, followed by a parameter list and an opening brace; `body` is where
// the body starts, just after that brace.
struct RoutineSpan {
  Span whole{std::string::npos, 0};
  size_t body = 0;
  bool found() const { return whole.begin != std::string::npos; }
};

RoutineSpan locateRoutine(const std::string& text, const std::string& name) {
  for (const Token& token : identifiers(text)) {
    if (!isNamed(text, token, name)) continue;
    if (token.end >= text.size() || text[token.end] != '(' || token.begin < 2 || text[token.begin - 1] != ' ')
      continue;
    size_t typeBegin = wordBefore(text, token.begin - 1);
    if (typeBegin == token.begin - 1) continue;
    size_t close = text.find(')', token.end);
    if (close == std::string::npos || close + 1 >= text.size() || text[close + 1] != '{') continue;
    int depth = 0;
    for (size_t i = close + 1; i < text.size(); ++i) {
      if (text[i] == '{') ++depth;
      if (text[i] == '}' && --depth == 0) return {{typeBegin, i + 1}, close + 2};
    }
    throw std::runtime_error("the routine " + name + " has no closing brace");
  }
  return {};
}

RoutineSpan findRoutine(const std::string& text, const std::string& name) {
  RoutineSpan s = locateRoutine(text, name);
  if (!s.found()) throw std::runtime_error("the program defines no routine " + name);
  return s;
}

// Where a constant's value stands: "const T NAME=value;", the word before the
// type being const.
Span findConstantValue(const std::string& text, const std::string& name) {
  for (const Token& token : identifiers(text)) {
    if (!isNamed(text, token, name)) continue;
    if (token.end >= text.size() || text[token.end] != '=' || token.begin < 2 || text[token.begin - 1] != ' ') continue;
    size_t typeBegin = wordBefore(text, token.begin - 1);
    if (typeBegin < 6 || text.compare(typeBegin - 6, 6, "const ") != 0) continue;
    size_t end = text.find(';', token.end);
    if (end == std::string::npos) break;
    return {token.end + 1, end};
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
  size_t at = text.find(" " + name + "(", findRoutine(text, name).whole.begin) + 1;
  return splice(text, {at, at + name.size()}, newName);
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
  static const std::regex declaration(R"(const int ([A-Za-z_][A-Za-z0-9_]*)=([0-9]+);)");
  std::map<std::string, std::string> literals;
  std::string kept;
  auto last = text.cbegin();
  for (auto it = std::sregex_iterator(text.begin(), text.end(), declaration); it != std::sregex_iterator(); ++it) {
    const std::smatch& m = *it;
    if (m.position(0) > 0 && isIdentifierChar(text[m.position(0) - 1])) continue;
    if (!literals.emplace(m[1], m[2]).second)
      throw std::runtime_error("the constant " + m[1].str() + " is declared twice");
    kept.append(last, m[0].first);
    last = m[0].second;
  }
  kept.append(last, text.cend());

  std::string out;
  size_t copied = 0;
  for (const Token& token : identifiers(kept)) {
    auto it = literals.find(kept.substr(token.begin, token.end - token.begin));
    if (it == literals.end()) continue;
    if (token.begin > 0 && kept[token.begin - 1] == '.') continue;
    const size_t space = token.begin - 1, typeBegin = wordBefore(kept, space);
    if (token.begin > 1 && kept[space] == ' ' && isTypeName(kept.substr(typeBegin, space - typeBegin), {}))
      throw std::runtime_error("the name " + it->first + " is both an integer constant and declared again");
    out.append(kept, copied, token.begin - copied);
    out += it->second;
    copied = token.end;
  }
  out.append(kept, copied, std::string::npos);
  return out;
}

std::string readTextFile(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  if (!f) throw std::runtime_error("cannot read " + path);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

}  // namespace hollow
