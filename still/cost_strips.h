// Vertical strips of a picture that cost the same to draw, from its measured
// cost: the cut between strips k - 1 and k is the whole pixel column nearest to
// where k / N of the cost lies to its left.
#pragma once

#include <vector>

#include "cost_grid.h"
#include "picture.h"

namespace hollow::still {

// N strips of the width x height picture drawn at `samples` x `samples`
// samples a pixel, whose cost `grid` measured, from the left: each at least
// one column wide, together covering every column once. 1 <= n <= width.
std::vector<picture::Rect> equalCostStrips(const CostGrid& grid, int width, int height, int samples, int n);

}  // namespace hollow::still
