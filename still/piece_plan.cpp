#include "piece_plan.h"

#include <algorithm>

namespace hollow::still {

namespace {

// One of the window host's tiles: an eighth of a 1920x1080 screen each way.
constexpr PieceSize kHostTileOf1080p = {1920 / 8, 1080 / 8};

}  // namespace

PieceSize defaultPieceSize(bool cpuRenderer, int driverLimitWidth, int driverLimitHeight) {
  if (cpuRenderer) return {driverLimitWidth, driverLimitHeight};
  return {std::min(kHostTileOf1080p.width, driverLimitWidth), std::min(kHostTileOf1080p.height, driverLimitHeight)};
}

std::vector<Piece> slicePiece(const Piece& piece, long sliceSamples) {
  const long count = sliceSamples > 0 ? static_cast<long>(piece.width) * piece.height / sliceSamples : 1;
  if (count <= 1) return {piece};
  const long even = (piece.height + count - 1) / count;
  const long whole = even < kSliceRows ? even : (even + kSliceRows - 1) / kSliceRows * kSliceRows;
  const int rows = static_cast<int>(std::min<long>(whole, piece.height));
  std::vector<Piece> slices;
  for (int y = 0; y < piece.height; y += rows)
    slices.push_back({piece.x, piece.y + y, piece.width, std::min(rows, piece.height - y)});
  return slices;
}

long defaultSliceSamples(bool cpuRenderer, int threads) {
  return cpuRenderer ? kSliceBinsPerThread * std::max(threads, 1) * kSliceRows * kSliceRows : 0;
}

Plan planPieces(const Options& options, PieceSize maxPiece, long bandSamples) {
  const int n = options.samples;
  const Rect& region = options.region;
  Plan plan;
  plan.samples = n;
  plan.sampleWidth = options.width * n;
  plan.sampleHeight = options.height * n;
  plan.regionSampleX = region.x * n;
  plan.regionSampleWidth = static_cast<long>(region.width) * n;
  // A band is one row of pieces where the memory allows, and whole output rows.
  const long samplesPerRow = plan.regionSampleWidth * n;
  const long rowsInPiece = std::max(1, maxPiece.height / n);
  const int rowsPerBand = static_cast<int>(std::clamp<long>(std::min(bandSamples / samplesPerRow, rowsInPiece), 1, region.height));
  plan.targetWidth = static_cast<int>(std::min<long>(maxPiece.width, plan.regionSampleWidth));
  plan.targetHeight = std::min(maxPiece.height, rowsPerBand * n);
  for (int first = 0; first < region.height; first += rowsPerBand) {
    const int rows = std::min(rowsPerBand, region.height - first);
    // The band's sample rows: output rows count down from the picture's top.
    const int bottom = (options.height - region.y - first - rows) * n, top = bottom + rows * n;
    Band band{first, rows, bottom, {}};
    for (int y = bottom; y < top; y += plan.targetHeight)
      for (long x = plan.regionSampleX; x < plan.regionSampleX + plan.regionSampleWidth; x += plan.targetWidth)
        band.pieces.push_back({static_cast<int>(x), y,
                               static_cast<int>(std::min<long>(plan.targetWidth, plan.regionSampleX + plan.regionSampleWidth - x)),
                               std::min(plan.targetHeight, top - y)});
    plan.bands.push_back(std::move(band));
  }
  return plan;
}

}  // namespace hollow::still
