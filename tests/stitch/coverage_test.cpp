// The stitcher's coverage check on its own: the gaps and overlaps of many
// small layouts against a count of every pixel, and many staggered parts
// checked in time that grows with n log n, not with the square of the parts.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <ostream>
#include <random>
#include <tuple>
#include <vector>

#include "coverage.h"

namespace hollow::picture {

// For the comparisons and for what a failure shows.
bool operator==(const Rect& a, const Rect& b) {
  return std::tie(a.x, a.y, a.width, a.height) == std::tie(b.x, b.y, b.width, b.height);
}
void PrintTo(const Rect& r, std::ostream* out) { *out << rectText(r); }

}  // namespace hollow::picture

namespace {

using hollow::picture::Rect;
using hollow::stitch::Coverage;
using hollow::stitch::coverage;

std::string text(const std::vector<Rect>& rects) {
  std::string out;
  for (const Rect& r : rects) out += hollow::picture::rectText(r) + " ";
  return out;
}

// What coverage means, worked out pixel by pixel: count the regions on each
// pixel; on each row take the longest runs that no region covers and those
// that more than one does; a run that the row above had with the same x and
// width makes that rectangle a row taller. Listed top to bottom, then left
// to right.
Coverage byPixels(int width, int height, const std::vector<Rect>& regions) {
  std::vector<int> counts(static_cast<size_t>(width) * height, 0);
  for (const Rect& r : regions)
    for (int y = r.y; y < r.y + r.height; ++y)
      for (int x = r.x; x < r.x + r.width; ++x) ++counts[static_cast<size_t>(y) * width + x];
  Coverage found;
  for (int several = 0; several < 2; ++several) {
    std::vector<Rect>& out = several ? found.overlaps : found.gaps;
    std::vector<size_t> open;  // indices in `out` of the rectangles reaching the row above
    for (int y = 0; y < height; ++y) {
      std::vector<size_t> next;
      for (int x = 0; x < width;) {
        auto wanted = [&](int at) {
          const int count = counts[static_cast<size_t>(y) * width + at];
          return several ? count > 1 : count == 0;
        };
        if (!wanted(x)) {
          ++x;
          continue;
        }
        int end = x;
        while (end < width && wanted(end)) ++end;
        size_t grown = out.size();
        for (size_t i : open)
          if (out[i].x == x && out[i].width == end - x) grown = i;
        if (grown == out.size()) out.push_back({x, y, end - x, 0});
        ++out[grown].height;
        next.push_back(grown);
        x = end;
      }
      open = next;
    }
    std::sort(out.begin(), out.end(),
              [](const Rect& a, const Rect& b) { return std::tie(a.y, a.x) < std::tie(b.y, b.x); });
  }
  return found;
}

TEST(Coverage, IsWhatEveryPixelsCountSays) {
  std::mt19937 random(27);
  for (int layout = 0; layout < 20000; ++layout) {
    const int width = 1 + static_cast<int>(random() % 12), height = 1 + static_cast<int>(random() % 12);
    std::vector<Rect> regions(random() % 9);
    for (Rect& r : regions) {
      r.x = static_cast<int>(random() % width);
      r.y = static_cast<int>(random() % height);
      r.width = 1 + static_cast<int>(random() % (width - r.x));
      r.height = 1 + static_cast<int>(random() % (height - r.y));
    }
    const Coverage swept = coverage(width, height, regions), counted = byPixels(width, height, regions);
    ASSERT_EQ(swept.gaps, counted.gaps) << width << "x" << height << " " << text(regions);
    ASSERT_EQ(swept.overlaps, counted.overlaps) << width << "x" << height << " " << text(regions);
  }
}

// 30,000 columns a pixel wide, column i at x = 2i from row i, 2n rows tall,
// in a picture 2n wide and 3n tall: while they start and end, every layer
// holds thousands of them. Worked out by hand: the odd columns are n gaps a
// pixel wide and 2n - 1 rows tall (the last one 2n, as it begins at the end
// of row n - 1); each of the first n - 1 rows has a gap right of its last
// column, each of the last n rows one left of its first; nothing is drawn
// twice. Swept along the whole row in each layer this took 21 s here; in
// n log n, a blink.
TEST(Coverage, OfThirtyThousandStaggeredPartsIsQuick) {
  constexpr int kParts = 30000, kWidth = 2 * kParts, kHeight = 3 * kParts;
  std::vector<Rect> regions;
  for (int i = 0; i < kParts; ++i) regions.push_back({2 * i, i, 1, 2 * kParts});
  const auto start = std::chrono::steady_clock::now();
  const Coverage found = coverage(kWidth, kHeight, regions);
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  EXPECT_LT(seconds, 2.0);
  EXPECT_TRUE(found.overlaps.empty());
  ASSERT_EQ(found.gaps.size(), size_t{3 * kParts - 1});
  long long area = 0;
  for (const Rect& r : found.gaps) area += static_cast<long long>(r.width) * r.height;
  EXPECT_EQ(area, 1LL * kWidth * kHeight - 1LL * kParts * 2 * kParts) << "the gaps are all that is not drawn";
  // Row 0: right of column 0; row 1: the first odd column, then right of column 1.
  EXPECT_EQ(found.gaps[0], (Rect{1, 0, kWidth - 1, 1}));
  EXPECT_EQ(found.gaps[1], (Rect{1, 1, 1, 2 * kParts - 1}));
  EXPECT_EQ(found.gaps[2], (Rect{3, 1, kWidth - 3, 1}));
  // The last odd column joins the row's end in row n - 1 and lasts to row 3n - 2.
  const Rect lastColumn{kWidth - 1, kParts - 1, 1, 2 * kParts};
  EXPECT_NE(std::find(found.gaps.begin(), found.gaps.end(), lastColumn), found.gaps.end());
  // The last row: only its columns' ends are left, the whole row a gap.
  EXPECT_EQ(found.gaps.back(), (Rect{0, kHeight - 1, kWidth, 1}));
  std::printf("coverage of %d staggered parts: %.3f s\n", kParts, seconds);
}

}  // namespace
