// Pictures for the tests and the benchmark: PNG files read (and a screen's
// capture written) through libpng, compared pixel by pixel.
#pragma once

#include <cstdint>
#include <map>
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

// Writes the picture as an 8-bit RGB PNG; throws std::runtime_error when it cannot.
void writePng(const std::string& path, const RgbImage& image);

// A PNG as stored: its bit depth, its samples (RGB, rows top first, widened to
// 16 bits only in type: an 8-bit file holds 0 to 255), its sRGB chunk and its
// text chunks.
struct PngFile {
  int width = 0, height = 0, depth = 0;
  std::vector<std::uint16_t> rgb;
  bool srgb = false;
  std::map<std::string, std::string> text;
  std::uint16_t at(int x, int y, int channel) const { return rgb[(static_cast<size_t>(y) * width + x) * 3 + channel]; }
};

// An RGB PNG of 8 or 16 bits; throws std::runtime_error for anything else or a
// file that is not a whole PNG.
PngFile readPngFile(const std::string& path);

// How many samples of `part` differ from those of `whole` at the part's place,
// (x, y) from the top left; -1 when the part does not fit there or the depths
// differ. differingSamples: two files of one size, sample for sample.
long differingFromCrop(const PngFile& whole, const PngFile& part, int x, int y);
long differingSamples(const PngFile& a, const PngFile& b);

struct ImageDifference {
  long differingPixels = 0;
  int largestChannelDifference = 0;
  int firstX = -1, firstY = -1;  // first differing pixel, top row first
};

// Sizes must match; throws std::invalid_argument when they do not.
ImageDifference compareImages(const RgbImage& a, const RgbImage& b);

}  // namespace hollow::test
