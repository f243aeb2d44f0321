// Joins GLSL sources into the one-line text the driver receives: comments
// removed, white space between tokens collapsed, no line breaks, no
// preprocessor lines.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace hollow {

// (name, text) pairs in program order; the name appears in error messages.
using GlslSources = std::vector<std::pair<std::string, std::string>>;

// Throws std::runtime_error naming the file for an unterminated comment or a # line.
std::string joinGlsl(const GlslSources& sources);

// Gives every routine, variable, parameter, struct and field that the joined
// text declares a name of one or two characters, the most used the shortest: a
// name is declared by a type in front of it, by a comma in a declaration's list
// of names ("float a,b;") or by the struct body it follows ("struct S{...}s;").
// GLSL's own names, main, the uniform R and anything not declared keep their
// names. A name after a dot is a field only where
// the dot follows a name of a struct type, so a field named like a swizzle (x)
// leaves the swizzles alone; where a field follows an expression (a call, an
// array element) and is named like a swizzle, it throws std::runtime_error.
std::string shortenNames(const std::string& text);

// Edits of a joined text, by name: the one way the build, the tests and the
// benchmark change a program text. Each throws std::runtime_error when the
// text has no such routine or constant, so an edit never passes unnoticed. A
// routine is found by its definition (a type, its name, its parameters, then
// its body), never by a declaration or a call.

// Whether the text defines the routine.
bool definesRoutine(const std::string& text, const std::string& name);

// The routine's whole definition, from its return type to the closing brace.
std::string routineDefinition(const std::string& text, const std::string& name);

// The text with the routine's definition replaced by `definition` (which may
// bring declarations of its own in front of it).
std::string replaceRoutine(const std::string& text, const std::string& name, const std::string& definition);

// The text with the routine's definition renamed; calls keep the old name, for
// a stand-in of that name to take over (renaming main takes the entry away).
std::string renameRoutine(const std::string& text, const std::string& name, const std::string& newName);

// The text with `statements` put first in the routine's body.
std::string prependToRoutine(const std::string& text, const std::string& name, const std::string& statements);

// The value of the named constant ("const T NAME=value;"), as written.
std::string constantValue(const std::string& text, const std::string& name);

// The text with the named constant's value replaced.
std::string setConstant(const std::string& text, const std::string& name, const std::string& value);

// The text with every integer constant written as a whole number
// ("const int NAME=3;") removed and its uses replaced by the number, so that
// naming a number costs the stored text nothing.
std::string integerConstantsAsLiterals(const std::string& text);

// Reads a file whole; throws std::runtime_error when it cannot.
std::string readTextFile(const std::string& path);

}  // namespace hollow
