// Draws a plan's pieces on the GL, one render target for all of them, and
// hands over each band's samples as soon as its last piece is read back. The
// next piece is already being drawn while a band is reduced and written. A
// piece is drawn in slices (see slicePiece), each finished before the next,
// so that progress moves within it; the pixels are the same.
#pragma once

#include <functional>
#include <vector>

#include "cost_grid.h"
#include "piece_plan.h"
#include "progress.h"

namespace hollow::still {

class Renderer {
 public:
  // Builds the still's form of the program and its target: 8-bit RGB as the
  // window host's, or 32-bit floats for a 16-bit picture. `cost`, where
  // given, is the picture's measured cost, for the progress of each slice.
  Renderer(const Plan& plan, int depth, bool hostTiles, long sliceSamples, const CostGrid* cost);
  ~Renderer();
  Renderer(const Renderer&) = delete;
  Renderer& operator=(const Renderer&) = delete;

  // `band` gets each band and its samples: plan.regionSampleWidth x (rows x
  // samples) RGB triples, bottom sample row first, bytes at depth 8 and
  // floats at 16.
  using BandSink = std::function<void(const Band& band, const void* samples)>;
  void draw(command::Progress& progress, const BandSink& band);

 private:
  void submit(const Piece& piece, const Piece& slice);
  const Plan& plan_;
  bool floats_, hostTiles_;
  long sliceSamples_;
  const CostGrid* cost_;
  unsigned program_ = 0;
  int offsetLocation_ = -1;
  std::vector<unsigned char> band_;
};

}  // namespace hollow::still
