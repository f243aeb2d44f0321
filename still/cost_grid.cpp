#include "cost_grid.h"

#include <algorithm>
#include <cmath>

namespace hollow::still {

namespace {

// The share of each cell of a line of `cells` cells over `samples` samples
// that the span [from, to) covers, cell by cell.
std::vector<double> overlap(int cells, int samples, double from, double to) {
  std::vector<double> shares(cells, 0.0);
  const double cellSize = static_cast<double>(samples) / cells;
  from = std::clamp(from, 0.0, static_cast<double>(samples));
  to = std::clamp(to, from, static_cast<double>(samples));
  for (int c = static_cast<int>(from / cellSize); c < cells && c * cellSize < to; ++c)
    shares[c] = (std::min(to, (c + 1) * cellSize) - std::max(from, c * cellSize)) / cellSize;
  return shares;
}

}  // namespace

double CostGrid::cost(double x0, double y0, double x1, double y1) const {
  const std::vector<double> across = overlap(columns, sampleWidth, x0, x1), up = overlap(rows, sampleHeight, y0, y1);
  double sum = 0;
  for (int r = 0; r < rows; ++r) {
    if (up[r] == 0) continue;
    double row = 0;
    for (int c = 0; c < columns; ++c) row += across[c] * cells[static_cast<size_t>(r) * columns + c];
    sum += up[r] * row;
  }
  return sum;
}

std::vector<double> CostGrid::columnCosts() const {
  std::vector<double> sums(columns, 0.0);
  for (size_t i = 0; i < cells.size(); ++i) sums[i % columns] += cells[i];
  return sums;
}

}  // namespace hollow::still
