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

// Reads a file whole; throws std::runtime_error when it cannot.
std::string readTextFile(const std::string& path);

}  // namespace hollow
