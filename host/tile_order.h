// The render pass's tiles: the screen, [-1, 1] each way in normalised device
// coordinates, cut into 8 x 8 rectangles and submitted column by column from
// the left, each column from the bottom up. Every corner is a whole multiple
// of a quarter, exact in float, so neighbouring tiles share their edges
// exactly and every pixel is computed once.
//
// Used by the window host, which has no run-time library (so nothing here
// but constants and constexpr arithmetic, no standard headers), and by
// ordinary C++ that draws the same pass.
#pragma once

namespace hollow {

constexpr int kTilesEachWay = 8;
constexpr int kTileCount = kTilesEachWay * kTilesEachWay;
// A tile's width and height in device coordinates.
constexpr float kTileStep = 2.0f / kTilesEachWay;

struct Tile {
  int column;  // 0 at the left
  int row;     // 0 at the bottom
  float x0, y0, x1, y1;
};

// The tile submitted index-th, 0 first.
constexpr Tile tileAt(int index) {
  const int column = index / kTilesEachWay;
  const int row = index % kTilesEachWay;
  return Tile{column,
              row,
              -1.0f + static_cast<float>(column) * kTileStep,
              -1.0f + static_cast<float>(row) * kTileStep,
              -1.0f + static_cast<float>(column + 1) * kTileStep,
              -1.0f + static_cast<float>(row + 1) * kTileStep};
}

}  // namespace hollow
