// The still's command line.
#pragma once

#include <string>

namespace hollow::still {

// The largest picture side (PNG allows more; this keeps every size one a
// 32-bit float addresses exactly, with room for the samples).
constexpr int kMaxSide = 65535;
constexpr int kMaxSamples = 16;

// A rectangle of the final picture in pixels, origin at the top left.
struct Rect {
  int x = 0, y = 0, width = 0, height = 0;
};

// "WxH", as --size takes it.
std::string sizeText(int width, int height);
// "X,Y,W,H", as --region takes it.
std::string rectText(const Rect& r);

struct Options {
  int width = 1920, height = 1080;
  int samples = 1;  // N: N x N samples a pixel
  int depth = 8;    // bits a channel in the PNG
  int tileWidth = 0, tileHeight = 0;  // the largest piece in samples; 0: chosen for the driver
  bool hasRegion = false;
  Rect region;  // the part of the picture to draw; the whole picture unless hasRegion
  std::string output = "picture.png";
  bool hostTiles = false;
};

// The options of argv. --help and --version print and exit 0; anything wrong
// prints one line naming it and exits 2.
Options parseOptions(int argc, char** argv);

}  // namespace hollow::still
