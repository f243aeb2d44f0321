// Joins the fragment program's source files, in the order given, into the one
// stored text the executables embed: comments removed, all white space between
// tokens collapsed, no line breaks. It writes the text itself (for reading and
// validating) and a header that holds it as a NUL-terminated string.
#include <cctype>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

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

int main(int argc, char** argv) {
  if (argc < 4) {
    std::cerr << "usage: join_program OUT.frag OUT.h SOURCE.glsl...\n"
                 "Joins the GLSL sources in the given order into one line of text.\n";
    return 2;
  }
  try {
    std::string text;
    for (int i = 3; i < argc; ++i) {
      std::ifstream f(argv[i], std::ios::binary);
      if (!f) throw std::runtime_error(std::string("cannot read ") + argv[i]);
      std::stringstream s;
      s << f.rdbuf();
      appendCompact(text, stripComments(s.str(), argv[i]));
    }
    writeFile(argv[1], text);
    writeFile(argv[2], "// Generated from shader/*.glsl by join_program; do not edit.\n"
                       "static const char hollowProgramText[] = " + cString(text) + ";\n");
  } catch (const std::exception& e) {
    std::cerr << "join_program: " << e.what() << "\n";
    return 1;
  }
  return 0;
}
