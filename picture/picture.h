// What the still and the stitcher share about a picture file: its size
// limits, the rectangle and its text. The words for kinds of rectangle, as
// used everywhere:
//   tile     one of the 64 rectangles the window host and the page draw
//   piece    one draw of the still, at most the render target
//   slice    whole rows of a piece drawn on their own, one after the other,
//            so that progress moves within the piece
//   band     output rows written together, by the still or the stitcher
//   batch    rows the PNG writer filters and compresses as one, on one
//            thread, primed with the 32 KiB of image data before them
//   cell     one rectangle of the coarse grid the picture's cost is measured on
//   region   a rectangle of the picture asked for
//   part     the file of a region
//   strip    the part one cluster task draws
//   layer    rows between two rows where a region begins or ends, which the
//            coverage check takes as one
//   run      the longest stretch of a row that the same number of parts cover
//   gap      a rectangle of the picture that no part covers
//   overlap  one that more than one part covers
#pragma once

#include <string>

namespace hollow::picture {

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

}  // namespace hollow::picture
