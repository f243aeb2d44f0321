// The cost of drawing the picture, measured on a coarse grid of cells laid
// over its samples: each cell's cost is spread evenly over the samples it
// stands for, so any rectangle of samples has a cost, whole cells and parts
// of cells alike. Samples are counted as the plan counts them, from the
// bottom left of the whole supersampled picture.
#pragma once

#include <vector>

namespace hollow::still {

struct CostGrid {
  int sampleWidth = 0, sampleHeight = 0;  // the picture's samples the grid covers
  int columns = 0, rows = 0;              // its cells
  std::vector<double> cells;              // each cell's cost, row by row from the bottom

  // The cost of the samples x0 <= x < x1, y0 <= y < y1 (fractions allowed).
  double cost(double x0, double y0, double x1, double y1) const;
  double total() const { return cost(0, 0, sampleWidth, sampleHeight); }
  // Each column of cells' cost, from the left.
  std::vector<double> columnCosts() const;
};

}  // namespace hollow::still
