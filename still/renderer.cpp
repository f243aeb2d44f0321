#include "renderer.h"

#include <algorithm>

#include "errors.h"
#include "headless_gl.h"
#include "program_text.h"
#include "still_messages.h"
#include "tile_order.h"
#include "variants.h"

namespace hollow::still {

using command::Failure;
using command::Progress;

namespace {

// How long a wait for the driver lasts before the progress line moves.
constexpr GLuint64 kWaitNanoseconds = 100000000;

// The window host's pass over one target, one submission a tile.
void drawHostTiles() {
  for (int i = 0; i < hollow::kTileCount; ++i) {
    const hollow::Tile tile = hollow::tileAt(i);
    glRectf(tile.x0, tile.y0, tile.x1, tile.y1);
    glFlush();
  }
}

}  // namespace

Renderer::Renderer(const Plan& plan, int depth, bool hostTiles, long sliceSamples, const CostGrid* cost)
    : plan_(plan), floats_(depth == 16), hostTiles_(hostTiles), sliceSamples_(hostTiles ? 0 : sliceSamples), cost_(cost) {
  program_ = buildFragmentProgram(hollowProgramText);
  offsetLocation_ = glGetUniformLocation(program_, kPieceOffsetUniform);
  size_t bandRows = 0;
  for (const Band& band : plan.bands) bandRows = std::max<size_t>(bandRows, band.rows);
  band_.resize(plan.regionSampleWidth * bandRows * plan.samples * 3 * (floats_ ? sizeof(float) : 1));
}

Renderer::~Renderer() { glDeleteProgram(program_); }

void Renderer::submit(const Piece& piece, const Piece& slice) {
  glViewport(0, 0, piece.width, piece.height);
  glScissor(0, slice.y - piece.y, slice.width, slice.height);
  glUniform2f(offsetLocation_, static_cast<float>(piece.x), static_cast<float>(piece.y));
  if (hostTiles_) drawHostTiles();
  else glRectf(-1.0f, -1.0f, 1.0f, 1.0f);
}

void Renderer::draw(Progress& progress, const BandSink& sink) {
  RenderTarget target(plan_.targetWidth, plan_.targetHeight, floats_ ? GL_RGBA32F : GL_RGB);
  glUseProgram(program_);
  glUniform2f(glGetUniformLocation(program_, "R"), static_cast<float>(plan_.sampleWidth),
              static_cast<float>(plan_.sampleHeight));
  // Each piece is read straight into its place in the band.
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glPixelStorei(GL_PACK_ROW_LENGTH, static_cast<GLint>(plan_.regionSampleWidth));
  const size_t sampleBytes = 3 * (floats_ ? sizeof(float) : 1);

  glEnable(GL_SCISSOR_TEST);
  struct Slice {
    const Band* band;
    const Piece* piece;
    Piece rows;  // the slice: whole rows of the piece
  };
  std::vector<Slice> order;
  for (const Band& band : plan_.bands)
    for (const Piece& piece : band.pieces)
      for (const Piece& rows : slicePiece(piece, sliceSamples_)) order.push_back({&band, &piece, rows});
  auto start = [&](size_t i) {
    submit(*order[i].piece, order[i].rows);
    // The rectangle's vertices wait in the driver until a flush; a fence made
    // before it would be signalled at once, with the drawing still to come.
    glFlush();
    GLsync fence = glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
    glFlush();
    return fence;
  };

  GLsync drawing = start(0);
  for (size_t i = 0; i < order.size(); ++i) {
    const Band& band = *order[i].band;
    const Piece& piece = *order[i].piece;
    const Piece& slice = order[i].rows;
    while (glClientWaitSync(drawing, 0, kWaitNanoseconds) == GL_TIMEOUT_EXPIRED) progress.waiting();
    glDeleteSync(drawing);
    size_t at = (static_cast<size_t>(slice.y - band.sampleBottom) * plan_.regionSampleWidth +
                 (slice.x - plan_.regionSampleX)) * sampleBytes;
    glReadPixels(0, slice.y - piece.y, slice.width, slice.height, GL_RGB, floats_ ? GL_FLOAT : GL_UNSIGNED_BYTE,
                 &band_[at]);
    if (glGetError() != GL_NO_ERROR) throw Failure(command::fill(kGlErrorWhile, {"drawing the picture"}));
    if (i + 1 < order.size()) drawing = start(i + 1);
    // A band counts as done once it is written.
    const bool bandDone = i + 1 == order.size() || order[i + 1].band != &band;
    if (bandDone) sink(band, band_.data());
    const double cost = cost_ ? cost_->cost(slice.x, slice.y, slice.x + slice.width, slice.y + slice.height) : 0;
    progress.finished(static_cast<long long>(slice.width) * slice.height, cost, bandDone);
  }
  glDisable(GL_SCISSOR_TEST);
}

}  // namespace hollow::still
