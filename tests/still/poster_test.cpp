// Poster stills: pieces, samples a pixel, 16 bits and sizes past the driver's
// texture limit, each against what it must equal: the same picture drawn in
// one piece, a reduction on the CPU of the still's own N-times picture, the
// 8-bit picture.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "png_image.h"
#include "still_run.h"

namespace {

using hollow::test::PngFile;
using hollow::test::differingSamples;
using hollow::test::StillFolder;
using hollow::test::StillRun;

class Poster : public StillFolder {
 protected:
  PngFile render(const std::vector<std::string>& arguments, const std::string& name) {
    std::vector<std::string> all = arguments;
    all.insert(all.end(), {"--output", name});
    StillRun run = still(all);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    return hollow::test::readPngFile((dir_ / name).string());
  }
};

// The sRGB transfer curve, as a viewer decodes a PNG, and its inverse.
double decode(double v) { return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); }
double encode(double l) { return l <= 0.0031308 ? l * 12.92 : 1.055 * std::pow(l, 1 / 2.4) - 0.055; }

// A piece, wherever its edges fall (inside pixels too, with samples), gives the
// bytes the same samples give drawn whole.
TEST_F(Poster, PiecesGiveTheSamePixelsAsOnePiece) {
  struct Row {
    const char* size;
    const char* samples;
    const char* depth;
    const char* piece;
  };
  const Row rows[] = {
      {"37x23", "1", "8", "8x8"},   {"37x23", "1", "8", "5x23"}, {"37x23", "1", "8", "37x1"},
      {"37x23", "1", "8", "16x7"},  {"37x23", "2", "8", "7x5"},  {"37x23", "2", "8", "74x1"},
      {"37x23", "1", "16", "9x4"},  {"25x13", "3", "16", "10x10"},
  };
  for (const Row& row : rows) {
    std::vector<std::string> common = {"--size", row.size, "--samples", row.samples, "--depth", row.depth};
    std::vector<std::string> cut = common;
    cut.insert(cut.end(), {"--piece", row.piece});
    PngFile whole = render(common, "whole.png");
    PngFile pieces = render(cut, "pieces.png");
    EXPECT_EQ(differingSamples(whole, pieces), 0)
        << row.size << " at " << row.samples << " samples and " << row.depth << " bits in pieces of " << row.piece;
  }
}

// N x N samples a pixel equal the N-times picture reduced block by block in
// linear light (a reduction of the encoded values would be darker at every lit
// edge: checked too, so that the comparison can tell them apart).
TEST_F(Poster, SamplesAreTheNTimesPictureAveragedInLinearLight) {
  struct Row {
    int n, width, height;
  };
  for (const Row& row : {Row{2, 40, 24}, Row{3, 27, 15}}) {
    const std::string size = std::to_string(row.width) + "x" + std::to_string(row.height);
    const std::string big = std::to_string(row.n * row.width) + "x" + std::to_string(row.n * row.height);
    PngFile poster = render({"--size", size, "--samples", std::to_string(row.n)}, "poster.png");
    PngFile large = render({"--size", big}, "large.png");
    ASSERT_EQ(poster.width, row.width);
    ASSERT_EQ(poster.height, row.height);
    long wrong = 0, differsFromEncodedMean = 0;
    for (int y = 0; y < row.height; ++y)
      for (int x = 0; x < row.width; ++x)
        for (int c = 0; c < 3; ++c) {
          double linear = 0.0, encoded = 0.0;
          for (int j = 0; j < row.n; ++j)
            for (int i = 0; i < row.n; ++i) {
              double v = large.at(row.n * x + i, row.n * y + j, c) / 255.0;
              linear += decode(v);
              encoded += v;
            }
          double level = 255.0 * encode(linear / (row.n * row.n));
          int got = poster.at(x, y, c);
          // Exactly the nearest level, or either one where the value lies on the half.
          bool tie = std::abs(level - std::floor(level) - 0.5) < 1e-9;
          if (got != static_cast<int>(std::floor(level + 0.5)) && !(tie && std::abs(got - level) <= 0.5 + 1e-9)) ++wrong;
          differsFromEncodedMean += got != static_cast<int>(std::floor(255.0 * encoded / (row.n * row.n) + 0.5));
        }
    EXPECT_EQ(wrong, 0) << row.n << " x " << row.n << " samples";
    EXPECT_GT(differsFromEncodedMean, 0) << "the picture has edges where the two means part";
  }
}

// 16 bits come from a floating-point target: within one 8-bit level of the
// 8-bit picture, and with information of their own below it.
TEST_F(Poster, SixteenBitsAgreeWithEightAndCarryMore) {
  for (const char* samples : {"1", "2"}) {
    PngFile eight = render({"--size", "48x27", "--samples", samples}, "eight.png");
    PngFile sixteen = render({"--size", "48x27", "--samples", samples, "--depth", "16"}, "sixteen.png");
    ASSERT_EQ(sixteen.depth, 16);
    ASSERT_EQ(eight.depth, 8);
    ASSERT_EQ(sixteen.rgb.size(), eight.rgb.size());
    double largest = 0;
    long between = 0;
    for (size_t i = 0; i < eight.rgb.size(); ++i) {
      largest = std::max(largest, std::abs(sixteen.rgb[i] / 257.0 - eight.rgb[i]));
      between += sixteen.rgb[i] % 257 != 0;
    }
    EXPECT_LE(largest, 1.0) << samples << " samples";
    EXPECT_GT(between, static_cast<long>(eight.rgb.size()) / 2)
        << samples << " samples: most values fall between the 8-bit levels";
  }
}

// Wider than the driver's texture limit (16384 here): drawn in pieces across,
// the seams wherever the pieces put them.
TEST_F(Poster, APicturePastTheTextureLimitIsDrawnInPieces) {
  PngFile wide = render({"--size", "16500x2"}, "wide.png");
  EXPECT_EQ(wide.width, 16500);
  EXPECT_EQ(wide.height, 2);
  PngFile seams = render({"--size", "16500x2", "--piece", "5000x2"}, "seams.png");
  EXPECT_EQ(differingSamples(wide, seams), 0);
}

TEST_F(Poster, ThePngSaysWhatItIs) {
  PngFile png = render({"--size", "20x10", "--samples", "2", "--depth", "16"}, "tagged.png");
  EXPECT_TRUE(png.srgb) << "an sRGB chunk";
  EXPECT_EQ(png.text["Software"], "hollow-still " HOLLOW_VERSION);
  EXPECT_EQ(png.text["hollow picture"], "size=20x10 region=0,0,20,10 samples=2 depth=16 version=" HOLLOW_VERSION);
}

}  // namespace
