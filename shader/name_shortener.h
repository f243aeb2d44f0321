// Short names for a joined text: what makes the stored text small.
#pragma once

#include <string>

namespace hollow {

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

}  // namespace hollow
