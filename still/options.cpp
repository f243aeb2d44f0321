#include "options.h"

#include <cstdlib>
#include <vector>

#include "command_line_messages.h"
#include "option_table.h"
#include "standard_streams.h"
#include "still_messages.h"

namespace hollow::still {

using command::UsageError;
using command::fill;
using picture::rectText;
using picture::sizeText;

// A pixel centre k + 0.5 is exact in a 32-bit float while k < 2^23; the
// camera maps every sample of the largest supersampled picture exactly.
static_assert(static_cast<long>(kMaxSide) * kMaxSamples < (1L << 23),
              "every sample position of the largest picture must be exact in a 32-bit float");

namespace {

// The runs an option has a use in.
constexpr unsigned kDraws = 1u << 0;       // a draw, and --check of one
constexpr unsigned kStripRuns = 1u << 1;   // --strips
constexpr unsigned kDeviceRuns = 1u << 2;  // --list-devices
constexpr unsigned kEveryRun = kDraws | kStripRuns | kDeviceRuns;

// The still's options, once: X(row, name, value, runs, letter, help).
#define HOLLOW_STILL_OPTIONS(X)                                                                                   \
  X(kSize, "size", "WxH", kDraws | kStripRuns, 0, "picture size in pixels, up to 65535 a side (default 1920x1080)") \
  X(kSamples, "samples", "N", kDraws | kStripRuns, 0,                                                              \
    "N x N samples a pixel, averaged in linear light, 1 to 16 (default 1)")                                        \
  X(kDepth, "depth", "8|16", kDraws, 0,                                                                            \
    "bits a channel in the PNG (default 8); 16 draws the samples\n"                                                \
    "into a floating-point target")                                                                                \
  X(kRegion, "region", "X,Y,W,H", kDraws, 0,                                                                       \
    "draw only this rectangle of the picture (pixels, origin at the\n"                                             \
    "top left), to be joined with the others by hollow-stitch")                                                    \
  X(kPiece, "piece", "WxH", kDraws, 0,                                                                             \
    "the largest piece drawn at once, in samples (default: chosen\n"                                               \
    "for the driver and a memory budget)")                                                                         \
  X(kTile, "tile", "WxH", kDraws, 0, "the same as --piece: its spelling in version 1.0.0, still taken")            \
  X(kOutput, "output", "PATH", kDraws, 0,                                                                          \
    "where to write the PNG (default picture.png); a device or a FIFO\n"                                           \
    "is written in place, a symbolic link is followed, a file is\n"                                                \
    "replaced only once the new picture is complete; '-' (or\n"                                                    \
    "/dev/stdout, /dev/fd/N) is standard output, written where it\n"                                               \
    "stands (after what >> keeps), but never a terminal; a file or\n"                                              \
    "folder that grants write permission to nobody is read-only,\n"                                                \
    "even for root")                                                                                               \
  X(kHostTiles, "host-tiles", nullptr, kDraws, 0,                                                                  \
    "submit as the window host does, 64 tiles with a flush after\n"                                                \
    "each (slower here; for measuring, the pixels are the same)")                                                  \
  X(kDevice, "device", "N|PATH", kEveryRun, 0,                                                                     \
    "draw on this EGL device: its index in --list-devices, or the\n"                                               \
    "DRM render node it names, such as /dev/dri/renderD128, or\n"                                                  \
    "'surfaceless' for Mesa's surfaceless platform (default: the\n"                                                \
    "first device that initialises, else the surfaceless platform);\n"                                             \
    "'assigned' for the GPU a batch system gave this process: the\n"                                               \
    "device that is CUDA device 0 (CUDA numbers from 0 the GPUs\n"                                                 \
    "CUDA_VISIBLE_DEVICES names), else one whose render node this\n"                                               \
    "process may open (device cgroups leave it only its own), else\n"                                              \
    "as by default, the log saying which it drew on and why; with\n"                                               \
    "--list-devices, list only it")                                                                                \
  X(kListDevices, "list-devices", nullptr, kDeviceRuns, 0,                                                         \
    "list the EGL devices (index, extensions, render node and\n"                                                   \
    "renderer) and the surfaceless platform on stdout; draws nothing")                                             \
  X(kStrips, "strips", "N", kStripRuns, 0,                                                                         \
    "draw nothing; print the regions of N vertical strips of equal\n"                                              \
    "cost that cover the picture (--size, --samples) exactly, one\n"                                               \
    "X,0,W,H a line from the left, the same on every run")                                                         \
  X(kCosts, "costs", nullptr, kStripRuns, 0,                                                                       \
    "with --strips, each strip's measured cost after its region:\n"                                                \
    "X,0,W,H COST, COST its samples' scene evaluations, their\n"                                                   \
    "shading counted as evaluations too (a whole number)")                                                         \
  X(kCheck, "check", nullptr, kDraws, 0,                                                                           \
    "check the whole request (size, samples, depth, region, piece,\n"                                              \
    "device, output and the settings below) as a draw would, and\n"                                                \
    "draw nothing: exit 0 and nothing said where the draw would go\n"                                              \
    "ahead, else the draw's own message and exit status")                                                          \
  X(kHelp, "help", nullptr, kEveryRun, 'h', "show this text")                                                      \
  X(kVersion, "version", nullptr, kEveryRun, 0, "show the version")

#define HOLLOW_OPTION_ROW(row, name, value, runs, letter, help) row,
enum Row : size_t { HOLLOW_STILL_OPTIONS(HOLLOW_OPTION_ROW) };
#define HOLLOW_OPTION_ENTRY(row, name, value, runs, letter, help) {name, value, help, letter},
const command::OptionTable kOptions = {HOLLOW_STILL_OPTIONS(HOLLOW_OPTION_ENTRY)};
#define HOLLOW_OPTION_RUNS(row, name, value, runs, letter, help) runs,
constexpr unsigned kRunsOf[] = {HOLLOW_STILL_OPTIONS(HOLLOW_OPTION_RUNS)};

// What the runs that take fewer options do, as their refusals say it.
constexpr char kStripsDo[] = "cuts the whole picture into strips of equal cost and draws nothing";
constexpr char kListDevicesDo[] = "lists the EGL devices and draws nothing";

const char* const kUsageTop =
    "usage: hollow-still [OPTION]...\n"
    "Draws the picture headlessly (EGL, no display needed) and writes it as a PNG.\n"
    "\n";

const char* const kUsageEnd =
    "\n"
    "Settings in the environment: LP_NUM_THREADS (the CPU driver's threads; under\n"
    "ulimit -v, as many as fit), HOLLOW_SLICE_SAMPLES and HOLLOW_PROGRESS_SECONDS,\n"
    "each a plain decimal in the range hollow-still(1) gives; anything else is\n"
    "refused.\n"
    "\n"
    "Progress goes to stderr. Exit status: 0 the picture is written, 1 it could not be\n"
    "drawn or written (nothing is left behind), 2 the command line, a setting or the\n"
    "output path is wrong (found before anything is drawn).\n";

// A whole number from 0 to `largest`, digits only.
bool parseNumber(const std::string& digits, int largest, int& out) {
  if (digits.empty() || digits.size() > 9 || digits.find_first_not_of("0123456789") != std::string::npos) return false;
  long value = std::strtol(digits.c_str(), nullptr, 10);
  if (value > largest) return false;
  out = static_cast<int>(value);
  return true;
}

// "WxH" with two whole numbers from 1 to `largest`.
bool parseSize(const std::string& text, int largest, int& width, int& height) {
  size_t x = text.find('x');
  return x != std::string::npos && parseNumber(text.substr(0, x), largest, width) &&
         parseNumber(text.substr(x + 1), largest, height) && width > 0 && height > 0;
}

// "X,Y,W,H" with four whole numbers.
bool parseRect(const std::string& text, Rect& rect) {
  int* fields[4] = {&rect.x, &rect.y, &rect.width, &rect.height};
  size_t begin = 0;
  for (int i = 0; i < 4; ++i) {
    size_t end = i < 3 ? text.find(',', begin) : text.size();
    if (end == std::string::npos || !parseNumber(text.substr(begin, end - begin), kMaxSide, *fields[i])) return false;
    begin = end + 1;
  }
  return true;
}

// One option's value into the options.
void take(Options& options, size_t row, const std::string& value) {
  const std::string limit = std::to_string(kMaxSide);
  switch (row) {
    case kSize:
      if (!parseSize(value, kMaxSide, options.width, options.height))
        throw UsageError(fill(kSizeWrong, {limit, value}));
      break;
    case kSamples:
      if (!parseNumber(value, kMaxSamples, options.samples) || options.samples < 1)
        throw UsageError(fill(kSamplesWrong, {std::to_string(kMaxSamples), value}));
      break;
    case kDepth:
      if (value != "8" && value != "16") throw UsageError(fill(kDepthWrong, {value}));
      options.depth = value == "8" ? 8 : 16;
      break;
    case kRegion:
      if (!parseRect(value, options.region)) throw UsageError(fill(kRegionWrong, {value}));
      options.hasRegion = true;
      break;
    case kPiece:
    case kTile:
      options.pieceOption = command::spelled(kOptions[row]);
      if (!parseSize(value, kMaxSide, options.pieceWidth, options.pieceHeight))
        throw UsageError(fill(kPieceWrong, {options.pieceOption, value}));
      break;
    case kOutput:
      if (value.empty()) throw UsageError(fill(kOutputEmpty, {}));
      options.output = value;
      break;
    case kHostTiles:
      options.hostTiles = true;
      break;
    case kDevice:
      if (value.empty()) throw UsageError(fill(kDeviceEmpty, {}));
      options.device = value;
      break;
    case kStrips:
      if (!parseNumber(value, kMaxSide, options.strips) || options.strips < 1)
        throw UsageError(fill(kStripsWrong, {value}));
      break;
    case kCosts:
      options.costs = true;
      break;
    case kHelp:
      std::exit(command::writeAnswer("hollow-still", (kUsageTop + command::optionsHelp(kOptions) + kUsageEnd).c_str()));
    case kVersion:
      std::exit(command::writeVersion("hollow-still"));
  }
}

// The run the command line asks for, and no option it has no use for.
Run chosenRun(const std::vector<size_t>& given) {
  size_t chosen = kCheck;
  bool any = false;
  for (size_t row : given) {
    if (row != kCheck && row != kStrips && row != kListDevices) continue;
    if (any && row != chosen)
      throw UsageError(fill(kTwoRuns, {command::spelled(kOptions[chosen]), command::spelled(kOptions[row])}));
    chosen = row;
    any = true;
  }
  if (!any) return Run::kDraw;
  if (chosen == kCheck) return Run::kCheck;
  const unsigned runs = chosen == kStrips ? kStripRuns : kDeviceRuns;
  const char* does = chosen == kStrips ? kStripsDo : kListDevicesDo;
  for (size_t row : given)
    if (!(kRunsOf[row] & runs))
      throw UsageError(fill(kNotInRun, {command::spelled(kOptions[chosen]), does, command::spelled(kOptions[row])}));
  return chosen == kStrips ? Run::kStrips : Run::kListDevices;
}

}  // namespace

Options parseOptions(int argc, char** argv) {
  Options options;
  std::vector<size_t> given;
  command::readCommandLine(
      argc, argv, kOptions,
      [&](size_t row, const char* value) {
        take(options, row, value ? value : "");
        given.push_back(row);
      },
      [](const char* operand) { throw UsageError(fill(command::kUnknownArgument, {operand})); });
  options.run = chosenRun(given);
  if (options.costs && options.run != Run::kStrips) throw UsageError(fill(kGoesWith, {"--costs", "--strips"}));
  if (options.strips > options.width)
    throw UsageError(fill(kStripsTooMany, {std::to_string(options.strips), std::to_string(options.width)}));
  Rect& r = options.region;
  if (!options.hasRegion) {
    r = {0, 0, options.width, options.height};
  } else {
    if (r.width == 0 || r.height == 0) throw UsageError(fill(kRegionEmpty, {rectText(r)}));
    if (r.x + static_cast<long>(r.width) > options.width || r.y + static_cast<long>(r.height) > options.height)
      throw UsageError(fill(kRegionOutside, {rectText(r), sizeText(options.width, options.height)}));
  }
  return options;
}

}  // namespace hollow::still
