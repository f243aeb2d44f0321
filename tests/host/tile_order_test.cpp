// The render pass's tile order: the tiles, in the order given, cut the screen
// [-1, 1] x [-1, 1] into 8 x 8 equal squares with no gap and no overlap,
// column by column from the left and each column from the bottom up.
#include <gtest/gtest.h>

#include <string>

#include "tile_order.h"

namespace {

using hollow::Tile;
using hollow::tileAt;

struct Expected {
  int index;
  int column;
  int row;
  float x0, y0, x1, y1;
};

// Worked by hand: a tile is a quarter wide and a quarter high; eight of them
// stand in each column.
const Expected kCorners[] = {
    {0, 0, 0, -1.0f, -1.0f, -0.75f, -0.75f},   // bottom left, first
    {1, 0, 1, -1.0f, -0.75f, -0.75f, -0.5f},   // above it
    {7, 0, 7, -1.0f, 0.75f, -0.75f, 1.0f},     // top of the first column
    {8, 1, 0, -0.75f, -1.0f, -0.5f, -0.75f},   // bottom of the second
    {27, 3, 3, -0.25f, -0.25f, 0.0f, 0.0f},    // touches the centre from below left
    {36, 4, 4, 0.0f, 0.0f, 0.25f, 0.25f},      // and from above right
    {56, 7, 0, 0.75f, -1.0f, 1.0f, -0.75f},    // bottom right
    {63, 7, 7, 0.75f, 0.75f, 1.0f, 1.0f},      // top right, last
};

TEST(TileOrder, TilesWorkedByHand) {
  for (const Expected& e : kCorners) {
    SCOPED_TRACE("tile " + std::to_string(e.index));
    const Tile tile = tileAt(e.index);
    EXPECT_EQ(tile.column, e.column);
    EXPECT_EQ(tile.row, e.row);
    // Exact: every corner is a whole multiple of a quarter.
    EXPECT_EQ(tile.x0, e.x0);
    EXPECT_EQ(tile.y0, e.y0);
    EXPECT_EQ(tile.x1, e.x1);
    EXPECT_EQ(tile.y1, e.y1);
  }
}

// Each tile follows the one before it directly above, or, after the top of a
// column, at the bottom of the next column to the right; their edges meet
// exactly, so no pixel falls between two tiles.
TEST(TileOrder, EachTileStartsWhereThePreviousEnded) {
  const Tile first = tileAt(0);
  EXPECT_EQ(first.x0, -1.0f);
  EXPECT_EQ(first.y0, -1.0f);
  for (int i = 1; i < hollow::kTileCount; ++i) {
    SCOPED_TRACE("tile " + std::to_string(i));
    const Tile before = tileAt(i - 1);
    const Tile tile = tileAt(i);
    if (before.y1 < 1.0f) {
      EXPECT_EQ(tile.x0, before.x0);
      EXPECT_EQ(tile.y0, before.y1);
    } else {
      EXPECT_EQ(tile.x0, before.x1);
      EXPECT_EQ(tile.y0, -1.0f);
    }
  }
  const Tile last = tileAt(hollow::kTileCount - 1);
  EXPECT_EQ(last.x1, 1.0f);
  EXPECT_EQ(last.y1, 1.0f);
}

// Equal squares inside the screen, no two overlapping, whose areas add up to
// the screen's: together they cover it exactly once.
TEST(TileOrder, TilesCoverTheScreenOnce) {
  double area = 0.0;
  for (int i = 0; i < hollow::kTileCount; ++i) {
    SCOPED_TRACE("tile " + std::to_string(i));
    const Tile a = tileAt(i);
    EXPECT_EQ(a.x1 - a.x0, 0.25f);
    EXPECT_EQ(a.y1 - a.y0, 0.25f);
    EXPECT_GE(a.x0, -1.0f);
    EXPECT_GE(a.y0, -1.0f);
    EXPECT_LE(a.x1, 1.0f);
    EXPECT_LE(a.y1, 1.0f);
    area += static_cast<double>(a.x1 - a.x0) * (a.y1 - a.y0);
    for (int j = 0; j < i; ++j) {
      const Tile b = tileAt(j);
      const bool apart = a.x1 <= b.x0 || b.x1 <= a.x0 || a.y1 <= b.y0 || b.y1 <= a.y0;
      EXPECT_TRUE(apart) << "overlaps tile " << j;
    }
  }
  EXPECT_EQ(area, 4.0);
}

}  // namespace
