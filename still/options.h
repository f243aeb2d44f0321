// The still's command line.
#pragma once

#include <string>

#include "picture.h"

namespace hollow::still {

using picture::kMaxSamples;
using picture::kMaxSide;
using picture::Rect;

struct Options {
  int width = 1920, height = 1080;
  int samples = 1;  // N: N x N samples a pixel
  int depth = 8;    // bits a channel in the PNG
  int pieceWidth = 0, pieceHeight = 0;  // the largest piece in samples; 0: chosen for the driver
  std::string pieceOption = "--piece";  // as the command line spelled it: --piece, or --tile as 1.0.0 did
  bool hasRegion = false;
  Rect region;  // the rectangle of the picture to draw; the whole picture unless hasRegion
  std::string output = "picture.png";
  bool hostTiles = false;
  std::string device;        // an EGL device's index or render node; empty: the first that initialises
  bool listDevices = false;  // list the EGL devices on stdout instead of drawing
  int strips = 0;            // print the edges of this many strips of equal cost instead of drawing
};

// The options of argv. --help and --version print and exit 0; anything wrong
// prints one line naming it and exits 2.
Options parseOptions(int argc, char** argv);

}  // namespace hollow::still
