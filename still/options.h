// The still's command line.
#pragma once

#include <string>

#include "picture.h"

namespace hollow::still {

using picture::kMaxSamples;
using picture::kMaxSide;
using picture::Rect;

// What a run of the still does.
enum class Run {
  kDraw,         // draw the picture and write it
  kCheck,        // check the request as a draw would and draw nothing (--check)
  kStrips,       // print the regions of strips of equal cost (--strips)
  kListDevices,  // list the EGL devices (--list-devices)
};

struct Options {
  Run run = Run::kDraw;
  int width = 1920, height = 1080;
  int samples = 1;  // N: N x N samples a pixel
  int depth = 8;    // bits a channel in the PNG
  int pieceWidth = 0, pieceHeight = 0;  // the largest piece in samples; 0: chosen for the driver
  std::string pieceOption = "--piece";  // as the command line spelled it: --piece, or --tile as 1.0.0 did
  bool hasRegion = false;
  Rect region;  // the rectangle of the picture to draw; the whole picture unless hasRegion
  std::string output = "picture.png";
  bool hostTiles = false;
  std::string device;  // an EGL device's index or render node, "surfaceless" or "assigned"; empty: the first that initialises
  int strips = 0;      // with Run::kStrips, how many
  bool costs = false;  // with Run::kStrips, each strip's cost after its region
};

// The options of argv. --help and --version print and exit 0; anything
// wrong (a value, an option that does nothing in the run asked for, two
// runs at once) prints one line naming it and exits 2.
Options parseOptions(int argc, char** argv);

}  // namespace hollow::still
