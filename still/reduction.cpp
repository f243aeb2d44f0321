#include "reduction.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace hollow::still {

namespace {

double srgbToLinear(double c) { return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); }

double linearToSrgb(double l) { return l <= 0.0031308 ? 12.92 * l : 1.055 * std::pow(l, 1.0 / 2.4) - 0.055; }

// The linear value of every 8-bit level, decoded once.
const std::array<double, 256>& linearLevels() {
  static const std::array<double, 256> levels = [] {
    std::array<double, 256> l{};
    for (int i = 0; i < 256; ++i) l[i] = srgbToLinear(i / 255.0);
    return l;
  }();
  return levels;
}

// An encoded value as a target of fixed levels stores it: within [0, 1] (a NaN as 0).
double clampedUnit(double v) { return v >= 0.0 ? std::min(v, 1.0) : 0.0; }

int nearestLevel(double encoded, int top) { return static_cast<int>(std::floor(clampedUnit(encoded) * top + 0.5)); }

// Each pixel's n x n samples, decoded to linear light by `linear`, averaged,
// encoded and rounded to one of the levels 0 to top.
template <typename Sample, typename Pixel, typename Linear>
void averageSamples(const Sample* samples, long stride, int n, int width, Pixel* pixels, int top, Linear linear) {
  const double share = 1.0 / (n * n);
  for (int x = 0; x < width; ++x)
    for (int c = 0; c < 3; ++c) {
      double sum = 0.0;
      for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i) sum += linear(samples[j * stride * 3 + (static_cast<long>(x) * n + i) * 3 + c]);
      pixels[3 * x + c] = static_cast<Pixel>(nearestLevel(linearToSrgb(sum * share), top));
    }
}

}  // namespace

void reduceRow(const std::uint8_t* samples, long stride, int n, int width, std::uint8_t* pixels) {
  if (n == 1) {
    std::copy(samples, samples + 3L * width, pixels);
    return;
  }
  const std::array<double, 256>& linear = linearLevels();
  averageSamples(samples, stride, n, width, pixels, 255, [&](std::uint8_t level) { return linear[level]; });
}

void reduceRow(const float* samples, long stride, int n, int width, std::uint16_t* pixels) {
  if (n == 1) {
    for (long k = 0; k < 3L * width; ++k) pixels[k] = static_cast<std::uint16_t>(nearestLevel(samples[k], 65535));
    return;
  }
  averageSamples(samples, stride, n, width, pixels, 65535, [](float v) { return srgbToLinear(clampedUnit(v)); });
}

}  // namespace hollow::still
