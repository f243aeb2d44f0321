#include "cost_strips.h"

#include <algorithm>
#include <cmath>

namespace hollow::still {

namespace {

// The sample column x (within [0, width]) with `target` of the cost to its
// left: within a column of cells the cost grows evenly.
double columnWithCostToItsLeft(const CostGrid& grid, const std::vector<double>& columns, double target) {
  const double cellWidth = static_cast<double>(grid.sampleWidth) / grid.columns;
  double left = 0;
  for (int c = 0; c < grid.columns; ++c) {
    if (columns[c] > 0 && left + columns[c] >= target) return (c + (target - left) / columns[c]) * cellWidth;
    left += columns[c];
  }
  return grid.sampleWidth;
}

}  // namespace

std::vector<picture::Rect> equalCostStrips(const CostGrid& grid, int width, int height, int samples, int n) {
  const std::vector<double> columns = grid.columnCosts();
  double total = 0;
  for (double c : columns) total += c;
  std::vector<int> cuts{0};
  for (int k = 1; k < n; ++k) {
    const int nearest = static_cast<int>(std::lround(columnWithCostToItsLeft(grid, columns, total * k / n) / samples));
    // Room for the strips on either side: every strip keeps at least one column.
    cuts.push_back(std::clamp(nearest, cuts.back() + 1, width - (n - k)));
  }
  cuts.push_back(width);
  std::vector<picture::Rect> strips;
  for (int k = 0; k < n; ++k) strips.push_back({cuts[k], 0, cuts[k + 1] - cuts[k], height});
  return strips;
}

}  // namespace hollow::still
