// hollow-still: draws the picture headlessly (EGL, no display) at any size,
// with N x N samples a pixel, and writes it as an 8- or 16-bit PNG, band by
// band, so that memory depends on the width and never on the height.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "cost_measure.h"
#include "cost_strips.h"
#include "display.h"
#include "driver_setup.h"
#include "errors.h"
#include "headless_gl.h"
#include "options.h"
#include "output_file.h"
#include "picture_tag.h"
#include "piece_plan.h"
#include "png_output.h"
#include "progress.h"
#include "reduction.h"
#include "renderer.h"
#include "set_up.h"
#include "standard_streams.h"
#include "still_messages.h"
#include "version.h"
#include "worker_threads.h"

namespace {

using namespace hollow::still;
using namespace hollow::picture;
using namespace hollow::command;

constexpr char kProgram[] = "hollow-still";

// What one band may hold: its samples in the render target and as read back.
constexpr long kBandBytes = 64L << 20;
constexpr long kTargetBytesPerSample = 4, kTargetFloatBytesPerSample = 16;

long bytesPerSample(int depth) {
  return depth == 16 ? kTargetFloatBytesPerSample + 3 * sizeof(float) : kTargetBytesPerSample + 3;
}

long bandSamples(int depth) { return kBandBytes / bytesPerSample(depth); }

// The still's own threads besides the main one: the one that takes the
// signals which end it (see command/ending_signals.h). The PNG writer's
// threads are counted, with their small stacks, in bandAddressSpace.
constexpr int kOwnThreads = 1;

// The address space the picture's bands take: a band, at most kBandBytes,
// and a third more for what grows with it (the driver's bins for its target,
// the reading back), as measured here: 84 MB for a band of 64 MB
// (docs/performance.md); and the PNG writer's batches and its
// `writerThreads` threads.
long long bandAddressSpace(const Options& options, int writerThreads) {
  const long long samples = static_cast<long long>(options.region.width) * options.region.height * options.samples *
                            options.samples;
  return std::min<long long>(samples, bandSamples(options.depth)) * bytesPerSample(options.depth) * 4 / 3 +
         PngOutput::addressSpace(options.region.width, options.region.height, options.depth, writerThreads);
}

// Sets the GL driver up before it starts: the threads the CPU driver runs,
// fitted to the process's address-space limit, and its shader cache where
// the cache's folder can take it; a line on stderr where fewer threads fit
// than it would run or the cache is off.
int startDriver(long long ownBytes, bool sayWhy) {
  const hollow::driver::Setup setup = hollow::driver::setUpDriver(ownBytes, kOwnThreads);
  if (sayWhy)
    for (const std::string& note : setup.notes) std::fprintf(stderr, "%s: %s\n", kProgram, note.c_str());
  return setup.threads;
}

bool cpuRenderer() {
  const char* renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
  return renderer && std::string(renderer).find("llvmpipe") != std::string::npos;
}

// The largest piece: the one asked for, within the driver's limits, or the
// default for this driver.
PieceSize pieceSize(const Options& options) {
  GLint maxTexture = 0, maxViewport[2] = {0, 0};
  glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxTexture);
  glGetIntegerv(GL_MAX_VIEWPORT_DIMS, maxViewport);
  const int limitWidth = std::min(maxTexture, maxViewport[0]), limitHeight = std::min(maxTexture, maxViewport[1]);
  if (options.pieceWidth == 0) return defaultPieceSize(cpuRenderer(), limitWidth, limitHeight);
  if (options.pieceWidth > limitWidth || options.pieceHeight > limitHeight)
    throw UsageError(fill(kPieceTooLarge, {options.pieceOption, sizeText(options.pieceWidth, options.pieceHeight),
                                           sizeText(limitWidth, limitHeight)}));
  return {options.pieceWidth, options.pieceHeight};
}

// The picture's measured cost, for the estimate of the time left, where the
// picture is large enough that measuring it costs under a hundredth of its
// time; nothing for a smaller one.
constexpr long long kProfiledSamples = 1LL << 22;
std::unique_ptr<CostGrid> progressCost(const Plan& plan, long long samples) {
  if (samples < kProfiledSamples) return nullptr;
  return std::make_unique<CostGrid>(
      measureCost(plan.sampleWidth, plan.sampleHeight, kProgressCostColumns, kProgressCostRows));
}

std::string describe(const Options& options) {
  std::string text = sizeText(options.width, options.height);
  if (options.hasRegion)
    text += ", region " + rectText(options.region);
  if (options.samples > 1) text += ", " + sizeText(options.samples, options.samples) + " samples";
  if (options.depth == 16) text += ", 16 bits";
  return text;
}

// A draw as far as it goes before it draws: every value of the request
// checked where the draw takes it, the output's rules and the driver's
// limits among them. --check stops here.
struct Prepared {
  std::unique_ptr<OutputFile> output;
  std::unique_ptr<hollow::HeadlessGl> gl;
  Plan plan;
  long sliceSamples = 0;
  int writerThreads = 0;  // the threads the PNG is compressed on
};

Prepared prepare(const Options& options) {
  // The settings first: a wrong one is refused before anything is made.
  const std::optional<double> slices = hollow::command::settingValue(kSliceSamplesSetting);
  logLongest();
  Prepared p;
  p.output = std::make_unique<OutputFile>(options.output);
  p.writerThreads = PngOutput::threadsToUse();
  const int threads = startDriver(bandAddressSpace(options, p.writerThreads), options.run == Run::kDraw);
  p.gl = openDisplay(chooseDisplay(options.device));
  p.plan = planPieces(options, pieceSize(options), bandSamples(options.depth));
  if (options.hostTiles && (p.plan.bands.size() != 1 || p.plan.bands[0].pieces.size() != 1 || options.samples != 1))
    throw UsageError(fill(kHostTilesOnePiece, {}));
  p.sliceSamples = slices ? static_cast<long>(*slices) : defaultSliceSamples(cpuRenderer(), threads);
  return p;
}

void draw(const Options& options, Prepared& p) {
  OutputFile& output = *p.output;
  const Plan& plan = p.plan;
  const long long regionSamples = plan.regionSampleWidth * options.region.height * options.samples;
  const std::unique_ptr<CostGrid> cost = progressCost(plan, regionSamples);
  Renderer renderer(plan, options.depth, options.hostTiles, p.sliceSamples, cost.get());

  const Rect& region = options.region;
  const PictureTag tag{options.width, options.height, region, options.samples, options.depth, hollow::kVersion};
  const PngText text = pictureChunks(std::string(kProgram) + " " + hollow::kVersion, tag);
  WorkerThreads writing(p.writerThreads);
  std::unique_ptr<PngOutput> png;
  std::vector<std::uint8_t> row8(options.depth == 8 ? 3 * static_cast<size_t>(region.width) : 0);
  std::vector<std::uint16_t> row16(options.depth == 16 ? 3 * static_cast<size_t>(region.width) : 0);
  const int sampleTop = (options.height - region.y) * options.samples;
  const double totalCost =
      cost ? cost->cost(plan.regionSampleX, sampleTop - region.height * options.samples,
                        plan.regionSampleX + plan.regionSampleWidth, sampleTop)
           : 0;
  Progress progress(kProgram, describe(options), regionSamples, totalCost);
  progress.drawingOn(p.gl->renderer() + ", " + p.gl->source());
  renderer.draw(progress, [&](const Band& band, const void* samples) {
    // The file is made only now that the first pixels are ready.
    if (!png) png = std::make_unique<PngOutput>(output, region.width, region.height, options.depth, text, writing);
    const long stride = plan.regionSampleWidth;
    const long rowSamples = stride * options.samples;
    for (int r = 0; r < band.rows; ++r) {
      // The band's samples start at its bottom; the PNG's rows at the top.
      const long first = (band.rows - 1 - r) * rowSamples;
      if (options.depth == 8) {
        reduceRow(static_cast<const std::uint8_t*>(samples) + 3 * first, stride, options.samples, region.width,
                  row8.data());
        png->writeRow(row8.data());
      } else {
        reduceRow(static_cast<const float*>(samples) + 3 * first, stride, options.samples, region.width,
                  row16.data());
        png->writeRow(row16.data());
      }
    }
  });
  png->finish();
  progress.wrote(output.name());
}

// The regions of options.strips strips of equal cost, one a line, with
// --costs each followed by its cost.
std::string stripList(const Options& options) {
  startDriver(0, true);
  const DisplayChoice display = chooseDisplay(options.device);
  if (options.strips == 1 && !options.costs) return rectText(options.region) + "\n";
  const std::unique_ptr<hollow::HeadlessGl> gl = openDisplay(display);
  const int n = options.samples;
  const CostGrid grid = measureCost(options.width * n, options.height * n, kStripCostColumns, kStripCostRows);
  std::string text;
  for (const Rect& strip : equalCostStrips(grid, options.width, options.height, n, options.strips)) {
    text += rectText(strip);
    if (options.costs) {
      char cost[32];
      std::snprintf(cost, sizeof cost, " %.0f",
                    grid.cost(strip.x * n, 0, (strip.x + strip.width) * static_cast<double>(n), grid.sampleHeight));
      text += cost;
    }
    text += "\n";
  }
  return text;
}

std::string deviceList(const Options& options) {
  startDriver(0, true);
  return displayList(chooseDisplay(options.device));
}

}  // namespace

int main(int argc, char** argv) {
  hollow::command::setUp(kProgram);
  Options options;
  if (const int parsed = runCommand(kProgram, [&] { options = parseOptions(argc, argv); }); parsed != kExitDone)
    return parsed;
  if (options.run == Run::kListDevices || options.run == Run::kStrips) {
    // A listing is an answer: written whole on stdout, or the reason and exit 1.
    std::string listing;
    const int found =
        runCommand(kProgram, [&] { listing = options.run == Run::kListDevices ? deviceList(options) : stripList(options); });
    return found != hollow::command::kExitDone ? found : hollow::command::writeAnswer(kProgram, listing.c_str());
  }
  return runCommand(kProgram, [&] {
    Prepared prepared = prepare(options);
    if (options.run == Run::kDraw) draw(options, prepared);
  });
}
