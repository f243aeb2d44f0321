// From samples to pixels: each pixel's N x N samples are averaged in linear
// light. A sample's encoded value is clamped to [0, 1] (as an 8-bit target
// stores it), decoded with the sRGB curve (the one a viewer applies to the
// PNG), averaged with the others, encoded again and rounded to the nearest
// level. Averaging the encoded values instead would darken every lit edge.
#pragma once

#include <cstdint>

namespace hollow::still {

// One row of `width` RGB pixels from n sample rows of width * n samples each,
// `stride` samples apart; the sample rows' order does not matter.
void reduceRow(const std::uint8_t* samples, long stride, int n, int width, std::uint8_t* pixels);
void reduceRow(const float* samples, long stride, int n, int width, std::uint16_t* pixels);

}  // namespace hollow::still
