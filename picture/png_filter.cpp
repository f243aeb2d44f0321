#include "png_filter.h"

#include <cstdint>
#include <cstdlib>

namespace hollow::picture {

namespace {

// The filter types, as the filter byte says them.
enum Filter : unsigned char { kNone, kSub, kUp, kAverage, kPaeth, kFilterCount };

// A filtered byte's size when read as signed: |v - 256| above 127.
inline unsigned magnitude(unsigned char v) {
  const unsigned char negated = static_cast<unsigned char>(-v);
  return v < negated ? v : negated;
}

// Paeth's guess: whichever of left (a), above (b) and above-left (c) is
// nearest a + b - c, in that order of preference.
inline unsigned char paeth(unsigned char a, unsigned char b, unsigned char c) {
  const int pa = std::abs(b - c), pb = std::abs(a - c), pc = std::abs(a + b - 2 * c);
  return pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
}

inline unsigned char filtered(Filter filter, unsigned char x, unsigned char a, unsigned char b, unsigned char c) {
  switch (filter) {
    case kSub: return static_cast<unsigned char>(x - a);
    case kUp: return static_cast<unsigned char>(x - b);
    case kAverage: return static_cast<unsigned char>(x - ((a + b) >> 1));
    case kPaeth: return static_cast<unsigned char>(x - paeth(a, b, c));
    default: return x;
  }
}

// Both passes over a row of pixels of kPixel bytes: the sums of every
// filter, then the bytes of the least. The pixel to the left of the first
// is zeros, as is the one above it. Made twice, for the processor's wider
// vectors where it has them, the one it has chosen when the program starts.
template <size_t kPixel>
__attribute__((target_clones("avx2", "default"))) void filterPixels(const unsigned char* row, const unsigned char* above, size_t bytes, unsigned char* out) {
  std::uint32_t sums[kFilterCount] = {};
  for (size_t i = 0; i < kPixel && i < bytes; ++i) {
    const unsigned char x = row[i], b = above[i];
    sums[kNone] += magnitude(x);
    sums[kSub] += magnitude(x);
    sums[kUp] += magnitude(static_cast<unsigned char>(x - b));
    sums[kAverage] += magnitude(static_cast<unsigned char>(x - (b >> 1)));
    sums[kPaeth] += magnitude(static_cast<unsigned char>(x - b));
  }
  // Separate sums, so that the loop runs in vector registers.
  std::uint32_t none = 0, sub = 0, up = 0, average = 0, guess = 0;
  for (size_t i = kPixel; i < bytes; ++i) {
    const unsigned char x = row[i], a = row[i - kPixel], b = above[i], c = above[i - kPixel];
    none += magnitude(x);
    sub += magnitude(static_cast<unsigned char>(x - a));
    up += magnitude(static_cast<unsigned char>(x - b));
    average += magnitude(static_cast<unsigned char>(x - ((a + b) >> 1)));
    guess += magnitude(static_cast<unsigned char>(x - paeth(a, b, c)));
  }
  sums[kNone] += none;
  sums[kSub] += sub;
  sums[kUp] += up;
  sums[kAverage] += average;
  sums[kPaeth] += guess;
  Filter best = kNone;
  for (int f = kSub; f < kFilterCount; ++f)
    if (sums[f] < sums[best]) best = static_cast<Filter>(f);

  out[0] = best;
  unsigned char* bytesOut = out + 1;
  for (size_t i = 0; i < kPixel && i < bytes; ++i) bytesOut[i] = filtered(best, row[i], 0, above[i], 0);
  // One loop a filter, so that each runs in vector registers.
  switch (best) {
    case kNone:
      for (size_t i = kPixel; i < bytes; ++i) bytesOut[i] = row[i];
      break;
    case kSub:
      for (size_t i = kPixel; i < bytes; ++i) bytesOut[i] = filtered(kSub, row[i], row[i - kPixel], 0, 0);
      break;
    case kUp:
      for (size_t i = kPixel; i < bytes; ++i) bytesOut[i] = filtered(kUp, row[i], 0, above[i], 0);
      break;
    case kAverage:
      for (size_t i = kPixel; i < bytes; ++i)
        bytesOut[i] = filtered(kAverage, row[i], row[i - kPixel], above[i], 0);
      break;
    default:
      for (size_t i = kPixel; i < bytes; ++i)
        bytesOut[i] = filtered(kPaeth, row[i], row[i - kPixel], above[i], above[i - kPixel]);
      break;
  }
}

}  // namespace

void filterRow(const unsigned char* row, const unsigned char* above, size_t rowBytes, size_t pixelBytes,
               unsigned char* out) {
  // The still's pixels: RGB at 8 or 16 bits.
  if (pixelBytes == 6) filterPixels<6>(row, above, rowBytes, out);
  else filterPixels<3>(row, above, rowBytes, out);
}

}  // namespace hollow::picture
