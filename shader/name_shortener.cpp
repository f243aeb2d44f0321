#include "name_shortener.h"

#include <algorithm>
#include <map>
#include <set>
#include <stdexcept>

#include "glsl_tokens.h"

namespace hollow {

using glsl::isTypeName;
using glsl::Rewrite;
using glsl::Tokens;

namespace {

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

}  // namespace hollow
