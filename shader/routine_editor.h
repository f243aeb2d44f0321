// Edits of a joined program text by the names of its routines and constants.
#pragma once

#include <string>

namespace hollow {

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

}  // namespace hollow
