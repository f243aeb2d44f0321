// 8-bit RGB pictures for the tests: read from PNG (libpng), compared pixel by pixel.
#pragma once

#include <string>
#include <vector>

namespace hollow::test {

struct RgbImage {
  int width = 0, height = 0;
  std::vector<unsigned char> rgb;  // rows top to bottom, as in the file
  const unsigned char* pixel(int x, int y) const { return &rgb[(static_cast<size_t>(y) * width + x) * 3]; }
};

// Any PNG, converted to 8-bit RGB; throws std::runtime_error when it cannot.
RgbImage readPng(const std::string& path);

struct ImageDifference {
  long differingPixels = 0;
  int largestChannelDifference = 0;
  int firstX = -1, firstY = -1;  // first differing pixel, top row first
};

// Sizes must match; throws std::invalid_argument when they do not.
ImageDifference compareImages(const RgbImage& a, const RgbImage& b);

}  // namespace hollow::test
