// How a picture is cut for drawing: into bands of whole output rows, written
// one after the other from the top, each drawn in pieces no larger than the
// render target. Samples are counted in the GL's frame, from the bottom left
// of the whole supersampled picture; rows of the output from its top.
#pragma once

#include <vector>

#include "options.h"
#include "setting.h"

namespace hollow::still {

struct Piece {
  int x, y, width, height;  // samples
};

struct Band {
  int firstRow, rows;  // output rows, from the top of the output
  int sampleBottom;    // its lowest sample row
  std::vector<Piece> pieces;
};

struct Plan {
  int samples = 1;                          // N: a pixel is N x N samples
  int sampleWidth = 0, sampleHeight = 0;    // the whole supersampled picture: the program's R
  int targetWidth = 0, targetHeight = 0;    // the render target, the largest piece
  long regionSampleWidth = 0;               // samples across the region: a band's row length
  int regionSampleX = 0;                    // the region's first sample column
  std::vector<Band> bands;
};

// The largest piece when none is asked for: on llvmpipe, which shares one
// submission among all its threads, the driver's limit; on any other driver
// one of the window host's 64 tiles of a 1920x1080 screen, which no GPU's
// watchdog stops.
struct PieceSize {
  int width, height;
};
PieceSize defaultPieceSize(bool cpuRenderer, int driverLimitWidth, int driverLimitHeight);

// A piece cut into slices of whole rows, drawn one after the other so that
// progress moves within a piece: as many slices of about the same height as
// the piece holds `sliceSamples` samples (each at least that many), in whole
// multiples of kSliceRows rows (the software renderer's bins) where a slice is
// that tall, the last slice what is left. sliceSamples 0: the piece whole.
inline constexpr int kSliceRows = 64;
std::vector<Piece> slicePiece(const Piece& piece, long sliceSamples);

// The slice size that keeps every thread of a CPU renderer busy to the end of
// most of its slices: kSliceBinsPerThread of its 64 x 64 bins for each
// thread. 0 (no slicing) on a GPU, whose pieces are small already.
inline constexpr long kSliceBinsPerThread = 32;
long defaultSliceSamples(bool cpuRenderer, int threads);

// HOLLOW_SLICE_SAMPLES: the samples of a slice in place of the default, for
// measuring and testing the slices (0: pieces whole).
inline constexpr command::Setting kSliceSamplesSetting{"HOLLOW_SLICE_SAMPLES", "a whole number", 0, 1e9, false};

// Bands of whole output rows, each one row of pieces of at most maxPiece where
// it holds at most `bandSamples` samples (and at least one output row), cut
// into pieces that cover the region's samples exactly once.
Plan planPieces(const Options& options, PieceSize maxPiece, long bandSamples);

}  // namespace hollow::still
