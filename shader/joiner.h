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
// text declares a name of one or two characters, the most used the shortest.
// GLSL's own names, main, the uniform R and anything not declared with a type
// in front of it keep their names.
std::string shortenNames(const std::string& text);

// Reads a file whole; throws std::runtime_error when it cannot.
std::string readTextFile(const std::string& path);

}  // namespace hollow
