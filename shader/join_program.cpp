// Joins the fragment program's source files, in the order given, into the one
// stored text the executables embed. It writes the text itself (for reading and
// validating) and a header that holds it as a NUL-terminated string.
#include <cstdio>
#include <fstream>
#include <iostream>
#include <stdexcept>
#include <string>

#include "joiner.h"
#include "name_shortener.h"
#include "routine_editor.h"
#include "variants.h"

namespace {

std::string cString(const std::string& text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '"' || c == '\\') out += '\\';
    if (c == '\n') out += "\\n";
    else out += c;
  }
  return out + "\"";
}

void writeFile(const std::string& path, const std::string& data) {
  std::string partial = path + ".partial";
  {
    std::ofstream f(partial, std::ios::binary);
    f << data;
    if (!f.flush()) throw std::runtime_error("cannot write " + partial);
  }
  if (std::rename(partial.c_str(), path.c_str()) != 0) throw std::runtime_error("cannot rename " + partial + " to " + path);
}

}  // namespace

const char* const kUsage =
    "usage: join_program [--literal] [--readable] [--piece-offset] [--webgl2] [--count-evaluations] OUT.frag OUT.h SOURCE.glsl...\n"
    "Joins the GLSL sources in the given order into one line of text with short names.\n"
    "  --literal        the program's fast paths off (FAST_PATHS false), for measuring them\n"
    "  --readable       keep the names as written\n"
    "  --piece-offset   the pixel centre moved by the uniform pieceOffset, for drawing in pieces\n"
    "  --webgl2         as a WebGL2 (GLSL ES 3.00) fragment shader\n"
    "  --count-evaluations  each pixel's scene evaluations in place of its colour (with --readable)\n";

int main(int argc, char** argv) {
  bool literal = false, readable = false, pieces = false, webgl = false, counting = false;
  int first = 1;
  for (; first < argc && argv[first][0] == '-'; ++first) {
    std::string flag = argv[first];
    if (flag == "--literal") literal = true;
    else if (flag == "--readable") readable = true;
    else if (flag == "--piece-offset") pieces = true;
    else if (flag == "--webgl2") webgl = true;
    else if (flag == "--count-evaluations") counting = true;
    else first = argc;
  }
  if (argc - first < 3) {
    std::cerr << kUsage;
    return 2;
  }
  try {
    hollow::GlslSources sources;
    for (int i = first + 2; i < argc; ++i) sources.emplace_back(argv[i], hollow::readTextFile(argv[i]));
    std::string text = hollow::joinGlsl(sources);
    // The program skips work that provably adds nothing only while FAST_PATHS is true.
    if (literal) text = hollow::setConstant(text, "FAST_PATHS", "false");
    if (!readable) text = hollow::shortenNames(hollow::integerConstantsAsLiterals(text));
    // The variants edit the finished text, so that they differ from it in nothing else.
    if (pieces) text = hollow::pieceVariant(text);
    if (webgl) text = hollow::webglVariant(text);
    if (counting) text = hollow::countingVariant(text);
    writeFile(argv[first], text);
    writeFile(argv[first + 1], "// Generated from shader/*.glsl by join_program; do not edit.\n"
                       "static const char " +
                           std::string(counting ? "hollowCountingProgramText"
                                                : readable ? "hollowReadableProgramText" : "hollowProgramText") +
                       "[] = " + cString(text) + ";\n");
  } catch (const std::exception& e) {
    std::cerr << "join_program: " << e.what() << "\n";
    return 1;
  }
  return 0;
}
