// Whether a set of rectangles inside a picture covers it exactly once, and
// where not: the rectangles nothing covers and those covered more than once.
// Each is made of runs, the longest x-intervals of a row that nothing covers
// (or that more than one rectangle does), joined up and down while a run
// goes on with the same x and width.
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
