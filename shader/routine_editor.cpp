#include "routine_editor.h"

#include <map>
#include <set>
#include <stdexcept>

#include "glsl_tokens.h"

namespace hollow {

using glsl::isTypeName;
using glsl::Kind;
using glsl::Rewrite;
using glsl::Tokens;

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

}  // namespace hollow
