// Whether a set of rectangles inside a picture covers it exactly once, and
// where not: the rectangles nothing covers and those covered more than once,
// each row's runs joined up and down where they continue unchanged.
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
