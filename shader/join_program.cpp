// Joins the fragment program's source files, in the order given, into the one
// stored text the executables embed. It writes the text itself (for reading and
// validating) and a header that holds it as a NUL-terminated string.
#include <cstdio>
#include <fstream>
#include <iostream>
#include <stdexcept>
#include <string>

#include "joiner.h"

namespace {

std::string cString(const std::string& text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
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

// The program skips work that provably adds nothing only while FAST_PATHS is
// true; the literal program, for measuring what that saves, sets it false.
const char* const kFastPaths = "const bool FAST_PATHS=true;";

int main(int argc, char** argv) {
  bool literal = false, readable = false;
  int first = 1;
  for (; first < argc && argv[first][0] == '-'; ++first) {
    std::string flag = argv[first];
    if (flag == "--literal") literal = true;
    else if (flag == "--readable") readable = true;
    else first = argc;
  }
  if (argc - first < 3) {
    std::cerr << "usage: join_program [--literal] [--readable] OUT.frag OUT.h SOURCE.glsl...\n"
                 "Joins the GLSL sources in the given order into one line of text with short names;\n"
                 "--literal turns the program's fast paths off, --readable keeps the names.\n";
    return 2;
  }
  try {
    hollow::GlslSources sources;
    for (int i = first + 2; i < argc; ++i) sources.emplace_back(argv[i], hollow::readTextFile(argv[i]));
    std::string text = hollow::joinGlsl(sources);
    if (literal) {
      size_t at = text.find(kFastPaths);
      if (at == std::string::npos) throw std::runtime_error(std::string("the program has no ") + kFastPaths);
      text.replace(at, std::string(kFastPaths).size(), "const bool FAST_PATHS=false;");
    }
    if (!readable) text = hollow::shortenNames(text);
    writeFile(argv[first], text);
    writeFile(argv[first + 1], "// Generated from shader/*.glsl by join_program; do not edit.\n"
                       "static const char " + std::string(readable ? "hollowReadableProgramText" : "hollowProgramText") +
                       "[] = " + cString(text) + ";\n");
  } catch (const std::exception& e) {
    std::cerr << "join_program: " << e.what() << "\n";
    return 1;
  }
  return 0;
}
