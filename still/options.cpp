#include "options.h"

#include <cstdlib>

#include "errors.h"
#include "standard_streams.h"

namespace hollow::still {

using command::exitWithUsageError;
using picture::rectText;
using picture::sizeText;

// A pixel centre k + 0.5 is exact in a 32-bit float while k < 2^23; the
// camera maps every sample of the largest supersampled picture exactly.
static_assert(static_cast<long>(kMaxSide) * kMaxSamples < (1L << 23),
              "every sample position of the largest picture must be exact in a 32-bit float");

namespace {

const char* const kUsage =
    "usage: hollow-still [OPTION]...\n"
    "Draws the picture headlessly (EGL, no display needed) and writes it as a PNG.\n"
    "\n"
    "  --size WxH        picture size in pixels, up to 65535 a side (default 1920x1080)\n"
    "  --samples N       N x N samples a pixel, averaged in linear light, 1 to 16 (default 1)\n"
    "  --depth 8|16      bits a channel in the PNG (default 8); 16 draws the samples\n"
    "                    into a floating-point target\n"
    "  --region X,Y,W,H  draw only this rectangle of the picture (pixels, origin at the\n"
    "                    top left), to be joined with the others by hollow-stitch\n"
    "  --piece WxH       the largest piece drawn at once, in samples (default: chosen\n"
    "                    for the driver and a memory budget)\n"
    "  --tile WxH        the same as --piece: its spelling in version 1.0.0, still taken\n"
    "  --output PATH     where to write the PNG (default picture.png); a device or a FIFO\n"
    "                    is written in place, a symbolic link is followed, a file is\n"
    "                    replaced only once the new picture is complete; '-' (or\n"
    "                    /dev/stdout, /dev/fd/N) is standard output, written where it\n"
    "                    stands (after what >> keeps), but never a terminal; a file or\n"
    "                    folder that grants write permission to nobody is read-only,\n"
    "                    even for root\n"
    "  --host-tiles      submit as the window host does, 64 tiles with a flush after\n"
    "                    each (slower here; for measuring, the pixels are the same)\n"
    "  --device N|PATH   draw on this EGL device: its index in --list-devices, or the\n"
    "                    DRM render node it names, such as /dev/dri/renderD128, or\n"
    "                    'surfaceless' for Mesa's surfaceless platform (default: the\n"
    "                    first device that initialises, else the surfaceless platform)\n"
    "  --list-devices    list the EGL devices (index, extensions, render node and\n"
    "                    renderer) on stdout; draws nothing\n"
    "  --strips N        draw nothing; print the regions of N vertical strips of equal\n"
    "                    cost that cover the picture (--size, --samples) exactly, one\n"
    "                    X,0,W,H a line from the left, the same on every run\n"
    "  --help            show this text\n"
    "  --version         show the version\n"
    "\n"
    "Progress goes to stderr. Exit status: 0 the picture is written, 1 it could not be\n"
    "drawn or written (nothing is left behind), 2 the command line or the output path\n"
    "is wrong (found before anything is drawn).\n";

// A whole number from 0 to `largest`, digits only.
bool parseNumber(const std::string& digits, int largest, int& out) {
  if (digits.empty() || digits.size() > 9 || digits.find_first_not_of("0123456789") != std::string::npos) return false;
  long value = std::strtol(digits.c_str(), nullptr, 10);
  if (value > largest) return false;
  out = static_cast<int>(value);
  return true;
}

// A wrong command line: one line naming it, exit 2.
[[noreturn]] void refuse(const std::string& message) { exitWithUsageError("hollow-still", message); }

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

}  // namespace

Options parseOptions(int argc, char** argv) {
  Options options;
  const std::string sizeLimit = std::to_string(kMaxSide);
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--help" || arg == "-h") std::exit(command::writeAnswer("hollow-still", kUsage));
    if (arg == "--version") std::exit(command::writeVersion("hollow-still"));
    if (arg == "--host-tiles" || arg == "--list-devices") {
      (arg == "--host-tiles" ? options.hostTiles : options.listDevices) = true;
      continue;
    }
    if (arg != "--size" && arg != "--output" && arg != "--samples" && arg != "--depth" && arg != "--piece" &&
        arg != "--tile" && arg != "--region" && arg != "--device" && arg != "--strips")
      refuse("unknown argument '" + arg + "'");
    if (i + 1 == argc) refuse(arg + " needs a value");
    const std::string value = argv[++i];
    if (arg == "--size" && !parseSize(value, kMaxSide, options.width, options.height))
      refuse("--size must be WIDTHxHEIGHT with two whole numbers from 1 to " + sizeLimit +
                         ", such as 1920x1080, not '" + value + "'");
    if (arg == "--samples" && (!parseNumber(value, kMaxSamples, options.samples) || options.samples < 1))
      refuse("--samples must be a whole number from 1 to " + std::to_string(kMaxSamples) + ", not '" +
                         value + "'");
    if (arg == "--depth" && value != "8" && value != "16")
      refuse("--depth must be 8 or 16, not '" + value + "'");
    if (arg == "--depth") options.depth = value == "8" ? 8 : 16;
    if (arg == "--piece" || arg == "--tile") {
      if (!parseSize(value, kMaxSide, options.pieceWidth, options.pieceHeight))
        refuse(arg + " must be WIDTHxHEIGHT with two positive whole numbers, such as 4096x1024, not '" + value +
               "'");
      options.pieceOption = arg;
    }
    if (arg == "--region") {
      if (!parseRect(value, options.region))
        refuse("--region must be X,Y,WIDTH,HEIGHT with four whole numbers, such as 0,0,960,540, not '" +
                           value + "'");
      options.hasRegion = true;
    }
    if (arg == "--device") {
      if (value.empty()) refuse("--device needs an EGL device's index or render node, as --list-devices shows them");
      options.device = value;
    }
    if (arg == "--strips" && (!parseNumber(value, kMaxSide, options.strips) || options.strips < 1))
      refuse("--strips must be a whole number from 1 to the picture's width, not '" + value + "'");
    if (arg == "--output") {
      if (value.empty()) refuse("--output needs a file name");
      options.output = value;
    }
  }
  if (options.strips > options.width)
    refuse("--strips " + std::to_string(options.strips) + " is more than the picture's width (" +
           std::to_string(options.width) + "); a strip is at least one column");
  if (options.strips > 0 && options.hasRegion) refuse("--strips cuts the whole picture; it takes no --region");
  Rect& r = options.region;
  if (!options.hasRegion) {
    r = {0, 0, options.width, options.height};
  } else {
    const std::string named = "--region " + rectText(r);
    if (r.width == 0 || r.height == 0) refuse(named + " is empty; its width and height must be at least 1");
    if (r.x + static_cast<long>(r.width) > options.width || r.y + static_cast<long>(r.height) > options.height)
      refuse(named + " reaches outside the " + sizeText(options.width, options.height) + " picture");
  }
  return options;
}

}  // namespace hollow::still
