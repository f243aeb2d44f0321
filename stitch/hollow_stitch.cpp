// hollow-stitch: joins the parts that hollow-still --region drew into the
// whole picture, row by row (memory depends on the width, never the height),
// once it has checked that they are parts of one picture and cover it
// exactly once.
#include <cstdlib>
#include <string>
#include <vector>

#include "command_line_messages.h"
#include "errors.h"
#include "join.h"
#include "option_table.h"
#include "output_file.h"
#include "parts_list.h"
#include "progress.h"
#include "set_up.h"
#include "standard_streams.h"
#include "stitch_messages.h"

namespace {

using namespace hollow::picture;
using namespace hollow::command;
using namespace hollow::stitch;

constexpr char kProgram[] = "hollow-stitch";

// The stitcher's options, once: X(row, name, value, letter, needs, help).
#define HOLLOW_STITCH_OPTIONS(X)                                                                  \
  X(kOutput, "output", "FILE", 0, "a file name",                                                  \
    "where to write the PNG, by hollow-still's rules: a file there is\n"                          \
    "replaced only once the whole picture is written, devices and\n"                              \
    "FIFOs are written in place, '-' is standard output (never a\n"                               \
    "terminal); a file or folder that grants write permission to\n"                               \
    "nobody is read-only, even for root")                                                         \
  X(kPartsFrom, "parts-from", "LIST", 0, "a file name ('-' for standard input)",                  \
    "take more parts' names from the file LIST ('-': standard input),\n"                          \
    "one a line, or separated by NUL bytes where LIST holds any (as\n"                            \
    "find -print0 writes them); they stand where the option stands\n"                             \
    "among the parts named here; with --verify too")                                              \
  X(kCheck, "check", nullptr, 0, "",                                                              \
    "only check that FILE could be written, by the rules the join\n"                              \
    "follows; write nothing (exit 0 it could, 2 it could not)")                                   \
  X(kVerify, "verify", nullptr, 0, "",                                                            \
    "only read each part through to its end; exit 0 if every one\n"                               \
    "is a whole part, 1 naming the first that is not")                                            \
  X(kHelp, "help", nullptr, 'h', "", "show this text")                                            \
  X(kVersion, "version", nullptr, 0, "", "show the version")

#define HOLLOW_OPTION_ROW(row, name, value, letter, needs, help) row,
enum Row : size_t { HOLLOW_STITCH_OPTIONS(HOLLOW_OPTION_ROW) };
#define HOLLOW_OPTION_ENTRY(row, name, value, letter, needs, help) {name, value, help, letter, needs},
const hollow::command::OptionTable kOptions = {HOLLOW_STITCH_OPTIONS(HOLLOW_OPTION_ENTRY)};

const char* const kUsageTop =
    "usage: hollow-stitch --output FILE PART.png...\n"
    "       hollow-stitch --output FILE --parts-from LIST\n"
    "       hollow-stitch --check --output FILE\n"
    "       hollow-stitch --verify PART.png...\n"
    "Joins the parts of one picture, drawn by hollow-still --region, into the whole\n"
    "picture. The parts must be of the same picture (size, samples, depth and version)\n"
    "and together cover it exactly once; gaps and overlaps are named and nothing is\n"
    "written. A part must be as hollow-still wrote it: one picture tag, image data\n"
    "that ends with its last row, no damaged chunk. Parts are read a band of rows at\n"
    "a time, at most 32 of them open at once (fewer under a lower ulimit -n), however\n"
    "many there are.\n"
    "\n";

const char* const kUsageEnd =
    "\n"
    "HOLLOW_PROGRESS_SECONDS, the longest quiet between progress lines in a log, is a\n"
    "plain decimal in the range hollow-stitch(1) gives; anything else is refused.\n"
    "\n"
    "Exit status: 0 the picture is written, 1 the parts do not make one picture or\n"
    "cannot be read or written (nothing is left behind), 2 the command line, a\n"
    "parts list, a setting or the output path is wrong.\n";

enum class Run { kJoin, kCheck, kVerify };

struct Request {
  Run run = Run::kJoin;
  std::string output;
  std::vector<std::string> parts;
};

// The command line, its lists of parts read, checked for the run it asks for.
Request readRequest(int argc, char** argv) {
  Request request;
  bool check = false, verify = false, standardInputRead = false;
  hollow::command::readCommandLine(
      argc, argv, kOptions,
      [&](size_t row, const char* value) {
        switch (row) {
          case kOutput:
            if (!*value) throw UsageError(fill(kOutputEmpty, {}));
            request.output = value;
            break;
          case kPartsFrom:
            if (value == std::string(kStandardInputPath) && standardInputRead)
              throw UsageError(fill(hollow::command::kGivenTwice, {"--parts-from -"}));
            standardInputRead = standardInputRead || value == std::string(kStandardInputPath);
            readPartsList(value, request.parts);
            break;
          case kCheck:
            check = true;
            break;
          case kVerify:
            verify = true;
            break;
          case kHelp:
            std::exit(hollow::command::writeAnswer(
                kProgram, (kUsageTop + hollow::command::optionsHelp(kOptions) + kUsageEnd).c_str()));
          case kVersion:
            std::exit(hollow::command::writeVersion(kProgram));
        }
      },
      [&](const char* part) { request.parts.push_back(part); });
  if (check && verify) throw UsageError(fill(kTwoRuns, {}));
  if (check) {
    if (request.output.empty()) throw UsageError(fill(kCheckNeedsOutput, {}));
    if (!request.parts.empty()) throw UsageError(fill(kCheckTakesNoParts, {}));
    request.run = Run::kCheck;
  } else if (verify) {
    if (!request.output.empty()) throw UsageError(fill(kVerifyWritesNothing, {}));
    if (request.parts.empty()) throw UsageError(fill(kVerifyNeedsParts, {}));
    request.run = Run::kVerify;
  } else {
    if (request.output.empty()) throw UsageError(fill(kNeedsOutput, {}));
    if (request.parts.empty()) throw UsageError(fill(kNoParts, {}));
  }
  // The join's progress takes a setting: refused now, not after the parts' tags are read.
  if (request.run != Run::kVerify) logLongest();
  return request;
}

}  // namespace

int main(int argc, char** argv) {
  hollow::command::setUp(kProgram);
  Request request;
  if (const int read = runCommand(kProgram, [&] { request = readRequest(argc, argv); }); read != kExitDone)
    return read;
  return runCommand(kProgram, [&] {
    switch (request.run) {
      case Run::kCheck: {
        OutputFile output(request.output);
        break;
      }
      case Run::kVerify:
        verifyParts(request.parts);
        break;
      case Run::kJoin:
        joinParts(request.parts, request.output);
        break;
    }
  });
}
