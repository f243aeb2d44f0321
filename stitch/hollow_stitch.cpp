// hollow-stitch: joins the parts that hollow-still --region drew into the
// whole picture, row by row (memory depends on the width, never the height),
// once it has checked that they are parts of one picture and cover it
// exactly once.
#include <string>
#include <vector>

#include "errors.h"
#include "join.h"
#include "output_file.h"
#include "set_up.h"
#include "standard_streams.h"

namespace {

using namespace hollow::picture;
using namespace hollow::command;

const char* const kUsage =
    "usage: hollow-stitch --output FILE PART.png...\n"
    "       hollow-stitch --check --output FILE\n"
    "       hollow-stitch --verify PART.png...\n"
    "Joins the parts of one picture, drawn by hollow-still --region, into the whole\n"
    "picture. The parts must be of the same picture (size, samples, depth and version)\n"
    "and together cover it exactly once; gaps and overlaps are named and nothing is\n"
    "written. A part must be as hollow-still wrote it: one picture tag, image data\n"
    "that ends with its last row, no damaged chunk. Parts are read a run of rows at a\n"
    "time, at most 32 of them open at once (fewer under a lower ulimit -n), however\n"
    "many there are.\n"
    "\n"
    "  --output FILE   where to write the PNG, by hollow-still's rules: a file there is\n"
    "                  replaced only once the whole picture is written, devices and\n"
    "                  FIFOs are written in place, '-' is standard output (never a\n"
    "                  terminal); a file or folder that grants write permission to\n"
    "                  nobody is read-only, even for root\n"
    "  --check         only check that FILE could be written, by the rules the join\n"
    "                  follows; write nothing (exit 0 it could, 2 it could not)\n"
    "  --verify        only read each part through to its end; exit 0 if every one\n"
    "                  is a whole part, 1 naming the first that is not\n"
    "  --help          show this text\n"
    "  --version       show the version\n"
    "\n"
    "Exit status: 0 the picture is written, 1 the parts do not make one picture or\n"
    "cannot be read or written (nothing is left behind), 2 the command line or the\n"
    "output path is wrong.\n";

[[noreturn]] void usageError(const std::string& message) { exitWithUsageError("hollow-stitch", message); }

}  // namespace

int main(int argc, char** argv) {
  hollow::command::setUp("hollow-stitch");
  std::string outputPath;
  std::vector<std::string> partPaths;
  bool checkOnly = false, verifyOnly = false;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--help" || arg == "-h") return hollow::command::writeAnswer("hollow-stitch", kUsage);
    if (arg == "--version") return hollow::command::writeVersion("hollow-stitch");
    if (arg == "--output") {
      if (i + 1 == argc || argv[i + 1][0] == '\0') usageError("--output needs a file name");
      outputPath = argv[++i];
    } else if (arg == "--check") {
      checkOnly = true;
    } else if (arg == "--verify") {
      verifyOnly = true;
    } else if (arg.size() > 1 && arg[0] == '-') {
      usageError("unknown argument '" + arg + "'");
    } else {
      partPaths.push_back(arg);
    }
  }
  if (checkOnly && verifyOnly) usageError("--check and --verify are two different runs; give one");
  if (checkOnly) {
    if (outputPath.empty()) usageError("--check needs --output FILE: the path to check");
    if (!partPaths.empty()) usageError("--check takes no parts, only --output FILE");
    return runCommand("hollow-stitch", [&] { OutputFile output(outputPath); });
  }
  if (verifyOnly) {
    if (!outputPath.empty()) usageError("--verify writes nothing: give it parts, not --output");
    if (partPaths.empty()) usageError("--verify needs the parts to read");
    return runCommand("hollow-stitch", [&] { hollow::stitch::verifyParts(partPaths); });
  }
  if (outputPath.empty()) usageError("--output FILE is needed: where to write the picture");
  if (partPaths.empty()) usageError("no parts given: name the PNG files hollow-still --region wrote");

  return runCommand("hollow-stitch", [&] { hollow::stitch::joinParts(partPaths, outputPath); });
}
