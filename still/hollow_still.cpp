// hollow-still: draws the picture headlessly (EGL, no display) at any size,
// with N x N samples a pixel, and writes it as an 8- or 16-bit PNG, band by
// band, so that memory depends on the width and never on the height.
#include <cstdint>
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
#include "version.h"

namespace {

using namespace hollow::still;
using namespace hollow::picture;

// What one band may hold: its samples in the render target and as read back.
constexpr long kBandBytes = 64L << 20;
constexpr long kTargetBytesPerSample = 4, kTargetFloatBytesPerSample = 16;

long bandSamples(int depth) {
  return depth == 16 ? kBandBytes / (kTargetFloatBytesPerSample + 3 * sizeof(float))
                     : kBandBytes / (kTargetBytesPerSample + 3);
}

// The largest piece: the one asked for, within the driver's limits, or the
// default for this driver.
PieceSize pieceSize(const Options& options) {
  GLint maxTexture = 0, maxViewport[2] = {0, 0};
  glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxTexture);
  glGetIntegerv(GL_MAX_VIEWPORT_DIMS, maxViewport);
  const int limitWidth = std::min(maxTexture, maxViewport[0]), limitHeight = std::min(maxTexture, maxViewport[1]);
  if (options.pieceWidth == 0) {
    const char* renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    bool cpu = renderer && std::string(renderer).find("llvmpipe") != std::string::npos;
    return defaultPieceSize(cpu, limitWidth, limitHeight);
  }
  if (options.pieceWidth > limitWidth || options.pieceHeight > limitHeight)
    throw UsageError(options.pieceOption + " " + sizeText(options.pieceWidth, options.pieceHeight) +
                     " is larger than this driver draws at once; the largest is " + sizeText(limitWidth, limitHeight));
  return {options.pieceWidth, options.pieceHeight};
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

// Each device on stdout: its index, extensions, render node and, once it
// initialises, its renderer.
void listDevices() {
  const std::vector<hollow::EglDevice> devices = hollow::eglDevices();
  if (devices.empty())
    std::puts("no EGL devices: this EGL offers no device platform; hollow-still draws on EGL's surfaceless platform");
  for (const hollow::EglDevice& device : devices) {
    std::string renderer;
    try {
      renderer = hollow::HeadlessGl(device).renderer();
    } catch (const hollow::GlError& e) {
      renderer = std::string("none, it does not initialise: ") + e.what();
    }
    std::printf("device %d\n  extensions: %s\n  render node: %s\n  renderer: %s\n", device.index,
                device.extensions.empty() ? "none" : device.extensions.c_str(),
                device.renderNode.empty() ? "none" : device.renderNode.c_str(), renderer.c_str());
  }
}

// The regions of options.strips strips of equal cost on stdout, one a line.
void printStrips(const Options& options) {
  const std::unique_ptr<hollow::HeadlessGl> gl = openGl(options);
  if (options.strips == 1) return (void)std::printf("%s\n", rectText(options.region).c_str());
  const int n = options.samples;
  const CostGrid grid = measureCost(options.width * n, options.height * n);
  for (const Rect& strip : equalCostStrips(grid, options.width, options.height, n, options.strips))
    std::printf("%s\n", rectText(strip).c_str());
}

}  // namespace

int main(int argc, char** argv) {
  removeTemporaryOnTermination();
  const Options options = parseOptions(argc, argv);
  return runCommand("hollow-still", [&] {
    if (options.listDevices) return listDevices();
    if (options.strips > 0) return printStrips(options);
    OutputFile output(options.output);
    const std::unique_ptr<hollow::HeadlessGl> gl = openGl(options);
    const Plan plan = planPieces(options, pieceSize(options), bandSamples(options.depth));
    if (options.hostTiles && (plan.bands.size() != 1 || plan.bands[0].pieces.size() != 1 || options.samples != 1))
      throw UsageError("--host-tiles draws the picture as the window host does, in one target: it needs one sample "
                       "a pixel and a size that fits one piece");
    Renderer renderer(plan, options.depth, options.hostTiles);

    const Rect& region = options.region;
    const PictureTag tag{options.width, options.height, region, options.samples, options.depth, hollow::kVersion};
    const PngText text = pictureChunks(std::string("hollow-still ") + hollow::kVersion, tag);
    std::unique_ptr<PngOutput> png;
    std::vector<std::uint8_t> row8(options.depth == 8 ? 3 * static_cast<size_t>(region.width) : 0);
    std::vector<std::uint16_t> row16(options.depth == 16 ? 3 * static_cast<size_t>(region.width) : 0);
    Progress progress("hollow-still", describe(options), static_cast<long long>(plan.regionSampleWidth) * region.height * options.samples);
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
    progress.wrote(options.output);
  });
}
