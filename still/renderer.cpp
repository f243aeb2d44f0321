#include "renderer.h"

#include <algorithm>

#include "errors.h"
#include "headless_gl.h"
#include "program_text.h"
#include "tile_order.h"
#include "variants.h"

namespace hollow::still {

using picture::Failure;
using picture::Progress;

namespace {

// How long a wait for the driver lasts before the progress line moves.
constexpr GLuint64 kWaitNanoseconds = 250000000;

// The window host's pass over one target, one submission a tile.
void drawHostTiles() {
  for (int i = 0; i < hollow::kTileCount; ++i) {
    const hollow::Tile tile = hollow::tileAt(i);
    glRectf(tile.x0, tile.y0, tile.x1, tile.y1);
    glFlush();
  }
}

}  // namespace

Renderer::Renderer(const Plan& plan, int depth, bool hostTiles)
    : plan_(plan), floats_(depth == 16), hostTiles_(hostTiles) {
  program_ = buildFragmentProgram(hollowProgramText);
  offsetLocation_ = glGetUniformLocation(program_, kPieceOffsetUniform);
  size_t bandRows = 0;
  for (const Band& band : plan.bands) bandRows = std::max<size_t>(bandRows, band.rows);
  band_.resize(plan.regionSampleWidth * bandRows * plan.samples * 3 * (floats_ ? sizeof(float) : 1));
}

Renderer::~Renderer() { glDeleteProgram(program_); }

void Renderer::submit(const Piece& piece) {
  glViewport(0, 0, piece.width, piece.height);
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

  std::vector<std::pair<const Band*, const Piece*>> order;
  for (const Band& band : plan_.bands)
    for (const Piece& piece : band.pieces) order.emplace_back(&band, &piece);
  auto start = [&](size_t i) {
    submit(*order[i].second);
    GLsync fence = glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
    glFlush();
    return fence;
  };

  GLsync drawing = start(0);
  for (size_t i = 0; i < order.size(); ++i) {
    const Band& band = *order[i].first;
    const Piece& piece = *order[i].second;
    while (glClientWaitSync(drawing, 0, kWaitNanoseconds) == GL_TIMEOUT_EXPIRED) progress.waiting();
    glDeleteSync(drawing);
    size_t at = (static_cast<size_t>(piece.y - band.sampleBottom) * plan_.regionSampleWidth +
                 (piece.x - plan_.regionSampleX)) * sampleBytes;
    glReadPixels(0, 0, piece.width, piece.height, GL_RGB, floats_ ? GL_FLOAT : GL_UNSIGNED_BYTE, &band_[at]);
    if (glGetError() != GL_NO_ERROR) throw Failure("the GL reported an error while drawing the picture");
    if (i + 1 < order.size()) drawing = start(i + 1);
    // A band counts as done once it is written.
    const bool bandDone = &piece == &band.pieces.back();
    if (bandDone) sink(band, band_.data());
    progress.finished(static_cast<long long>(piece.width) * piece.height, bandDone);
  }
}

}  // namespace hollow::still
