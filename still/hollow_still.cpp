// hollow-still: draws the picture headlessly (EGL, no display) at any size,
// with N x N samples a pixel, and writes it as an 8- or 16-bit PNG, band by
// band, so that memory depends on the width and never on the height.
#include <sched.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "cost_measure.h"
#include "cost_strips.h"
#include "egl_devices.h"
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
#include "version.h"

namespace {

using namespace hollow::still;
using namespace hollow::picture;
using namespace hollow::command;

// What one band may hold: its samples in the render target and as read back.
constexpr long kBandBytes = 64L << 20;
constexpr long kTargetBytesPerSample = 4, kTargetFloatBytesPerSample = 16;

long bandSamples(int depth) {
  return depth == 16 ? kBandBytes / (kTargetFloatBytesPerSample + 3 * sizeof(float))
                     : kBandBytes / (kTargetBytesPerSample + 3);
}

// The threads of a CPU renderer: LP_NUM_THREADS where set (llvmpipe's own
// setting), else one for each processor this process may run on.
int cpuThreads() {
  if (const char* setting = std::getenv("LP_NUM_THREADS")) return std::max(1, std::atoi(setting));
  cpu_set_t processors;
  return sched_getaffinity(0, sizeof processors, &processors) == 0 ? CPU_COUNT(&processors) : 1;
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
    throw UsageError(options.pieceOption + " " + sizeText(options.pieceWidth, options.pieceHeight) +
                     " is larger than this driver draws at once; the largest is " + sizeText(limitWidth, limitHeight));
  return {options.pieceWidth, options.pieceHeight};
}

// Samples a slice: the renderer's default, or HOLLOW_SLICE_SAMPLES where set
// (0: pieces whole), for measuring and testing the slices.
long sliceSamples() {
  const char* setting = std::getenv("HOLLOW_SLICE_SAMPLES");
  if (setting && *setting && std::string(setting).find_first_not_of("0123456789") == std::string::npos)
    return std::atol(setting);
  return defaultSliceSamples(cpuRenderer(), cpuThreads());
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

// What --device calls the surfaceless platform.
constexpr char kSurfaceless[] = "surfaceless";

// The display: the device asked for, or the first that initialises.
std::unique_ptr<hollow::HeadlessGl> openGl(const Options& options) {
  if (options.device.empty()) return std::make_unique<hollow::HeadlessGl>();
  if (options.device == kSurfaceless) return std::make_unique<hollow::HeadlessGl>(hollow::HeadlessGl::Surfaceless{});
  const std::vector<hollow::EglDevice> devices = hollow::eglDevices();
  const std::string named = "--device '" + options.device + "'";
  if (devices.empty())
    throw UsageError(named + ": this EGL offers no devices (it lacks EGL_EXT_device_enumeration or "
                     "EGL_EXT_platform_device); leave out --device to draw on its surfaceless platform");
  const hollow::EglDevice* device = hollow::findDevice(devices, options.device);
  if (!device) {
    std::string known;
    for (const hollow::EglDevice& d : devices)
      known += (known.empty() ? "" : ", ") + std::to_string(d.index) + (d.renderNode.empty() ? "" : " (" + d.renderNode + ")");
    throw UsageError(named + " is none of this machine's EGL devices: " + known + "; hollow-still --list-devices lists them");
  }
  return std::make_unique<hollow::HeadlessGl>(*device);
}

// Each device: its index, extensions, render node and, once it initialises,
// its renderer.
std::string deviceList() {
  const std::vector<hollow::EglDevice> devices = hollow::eglDevices();
  if (devices.empty())
    return "no EGL devices: this EGL offers no device platform; hollow-still draws on EGL's surfaceless platform\n";
  std::string text;
  for (const hollow::EglDevice& device : devices) {
    std::string renderer;
    try {
      renderer = hollow::HeadlessGl(device).renderer();
    } catch (const hollow::GlError& e) {
      renderer = std::string("none, it does not initialise: ") + e.what();
    }
    text += "device " + std::to_string(device.index) + "\n  extensions: " +
            (device.extensions.empty() ? "none" : device.extensions) + "\n  render node: " +
            (device.renderNode.empty() ? "none" : device.renderNode) + "\n  renderer: " + renderer + "\n";
  }
  return text;
}

// The regions of options.strips strips of equal cost, one a line.
std::string stripList(const Options& options) {
  if (options.strips == 1) return rectText(options.region) + "\n";
  const std::unique_ptr<hollow::HeadlessGl> gl = openGl(options);
  const int n = options.samples;
  const CostGrid grid = measureCost(options.width * n, options.height * n, kStripCostColumns, kStripCostRows);
  std::string text;
  for (const Rect& strip : equalCostStrips(grid, options.width, options.height, n, options.strips))
    text += rectText(strip) + "\n";
  return text;
}

}  // namespace

int main(int argc, char** argv) {
  hollow::command::setUp("hollow-still");
  const Options options = parseOptions(argc, argv);
  if (options.listDevices || options.strips > 0) {
    // A listing is an answer: written whole on stdout, or the reason and exit 1.
    std::string listing;
    const int found = runCommand("hollow-still", [&] { listing = options.listDevices ? deviceList() : stripList(options); });
    return found != hollow::command::kExitDone ? found : hollow::command::writeAnswer("hollow-still", listing.c_str());
  }
  return runCommand("hollow-still", [&] {
    OutputFile output(options.output);
    const std::unique_ptr<hollow::HeadlessGl> gl = openGl(options);
    const Plan plan = planPieces(options, pieceSize(options), bandSamples(options.depth));
    if (options.hostTiles && (plan.bands.size() != 1 || plan.bands[0].pieces.size() != 1 || options.samples != 1))
      throw UsageError("--host-tiles draws the picture as the window host does, in one target: it needs one sample "
                       "a pixel and a size that fits one piece");
    const long long regionSamples = plan.regionSampleWidth * options.region.height * options.samples;
    const std::unique_ptr<CostGrid> cost = progressCost(plan, regionSamples);
    Renderer renderer(plan, options.depth, options.hostTiles, sliceSamples(), cost.get());

    const Rect& region = options.region;
    const PictureTag tag{options.width, options.height, region, options.samples, options.depth, hollow::kVersion};
    const PngText text = pictureChunks(std::string("hollow-still ") + hollow::kVersion, tag);
    std::unique_ptr<PngOutput> png;
    std::vector<std::uint8_t> row8(options.depth == 8 ? 3 * static_cast<size_t>(region.width) : 0);
    std::vector<std::uint16_t> row16(options.depth == 16 ? 3 * static_cast<size_t>(region.width) : 0);
    const int sampleTop = (options.height - region.y) * options.samples;
    const double totalCost =
        cost ? cost->cost(plan.regionSampleX, sampleTop - region.height * options.samples,
                          plan.regionSampleX + plan.regionSampleWidth, sampleTop)
             : 0;
    Progress progress("hollow-still", describe(options), regionSamples, totalCost);
    progress.drawingOn(gl->renderer() + ", " + gl->source());
    renderer.draw(progress, [&](const Band& band, const void* samples) {
      // The file is made only now that the first pixels are ready.
      if (!png) png = std::make_unique<PngOutput>(output, region.width, region.height, options.depth, text);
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
  });
}
