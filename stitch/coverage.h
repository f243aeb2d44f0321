// Whether a set of rectangles covers a picture exactly once, and where not:
// the rectangles nothing covers and those covered more than once.
#pragma once

#include <vector>

#include "picture.h"

namespace hollow::stitch {

using picture::Rect;

struct Coverage {
  std::vector<Rect> gaps, overlaps;
  bool exact() const { return gaps.empty() && overlaps.empty(); }
};

Coverage coverage(int width, int height, const std::vector<Rect>& regions);

}  // namespace hollow::stitch
