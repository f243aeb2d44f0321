// hollow-still: draws the stored fragment program headlessly (EGL, no display)
// at a chosen size and writes the picture as a PNG.
#include <png.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "headless_gl.h"
#include "program_text.h"

namespace {

const char* const kUsage =
    "usage: hollow-still [--size WxH] [--output PATH]\n"
    "Draws the picture headlessly (EGL, no display needed) and writes it as a PNG.\n"
    "  --size WxH      picture size in pixels (default 1920x1080)\n"
    "  --output PATH   where to write the PNG (default picture.png)\n"
    "  --host-tiles    submit as the window host does, 64 tiles with a flush after\n"
    "                  each (slower here; for measuring, the pixels are the same)\n"
    "  --help          show this text\n";

struct Options {
  int width = 1920;
  int height = 1080;
  std::string output = "picture.png";
  bool hostTiles = false;
};

// A bad argument found once the GL is up; ends with exit code 2 like the rest.
struct UsageError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

[[noreturn]] void usageError(const std::string& message) {
  std::fprintf(stderr, "hollow-still: %s\nTry 'hollow-still --help'.\n", message.c_str());
  std::exit(2);
}

// "WxH" with two positive whole numbers; the driver's limits are checked later.
bool parseSize(const std::string& text, int& width, int& height) {
  size_t x = text.find('x');
  if (x == std::string::npos) return false;
  auto number = [](const std::string& digits, int& out) {
    if (digits.empty() || digits.size() > 6 || digits.find_first_not_of("0123456789") != std::string::npos)
      return false;
    out = std::stoi(digits);
    return out > 0;
  };
  return number(text.substr(0, x), width) && number(text.substr(x + 1), height);
}

Options parseOptions(int argc, char** argv) {
  Options options;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "--help" || arg == "-h") {
      std::fputs(kUsage, stdout);
      std::exit(0);
    }
    if (arg == "--host-tiles") {
      options.hostTiles = true;
      continue;
    }
    if (arg != "--size" && arg != "--output") usageError("unknown argument '" + arg + "'");
    if (i + 1 == argc) usageError(arg + " needs a value");
    std::string value = argv[++i];
    if (arg == "--size" && !parseSize(value, options.width, options.height))
      usageError("--size must be WIDTHxHEIGHT with two positive whole numbers, such as 1920x1080, not '" + value + "'");
    if (arg == "--output") {
      if (value.empty()) usageError("--output needs a file name");
      options.output = value;
    }
  }
  return options;
}

// The PNG is written to a temporary file beside the target and renamed into
// place only when complete, so a failure never leaves a half-written picture.
class PictureFile {
 public:
  explicit PictureFile(std::string path) : path_(std::move(path)), partial_(path_ + ".partial") {
    file_ = std::fopen(partial_.c_str(), "wb");
    if (!file_) usageError("cannot write '" + path_ + "': " + std::strerror(errno) + "; choose another --output");
  }
  ~PictureFile() {
    if (file_) std::fclose(file_);
    if (!done_) std::remove(partial_.c_str());
  }
  PictureFile(const PictureFile&) = delete;
  PictureFile& operator=(const PictureFile&) = delete;

  // rgb holds GL rows, bottom row first; the PNG's first row is the top one.
  void write(int width, int height, const std::vector<unsigned char>& rgb) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!info || setjmp(png_jmpbuf(png))) {
      png_destroy_write_struct(&png, &info);
      throw hollow::GlError("libpng could not encode " + path_);
    }
    png_init_io(png, file_);
    png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = height - 1; y >= 0; --y)
      png_write_row(png, &rgb[static_cast<size_t>(y) * width * 3]);
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    bool closed = std::fclose(file_) == 0;
    file_ = nullptr;
    if (!closed || std::rename(partial_.c_str(), path_.c_str()) != 0)
      throw hollow::GlError("cannot write " + path_ + ": " + std::strerror(errno));
    done_ = true;
  }

 private:
  std::string path_, partial_;
  FILE* file_ = nullptr;
  bool done_ = false;
};

double secondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Rows per band: llvmpipe shades in 64x64 tiles and gives each of its threads
// the next tile as soon as it is free, so within one submission every core
// stays busy to the end; at the end of each band all threads wait for its
// slowest tile. Bands are therefore whole tile rows with at least 64 tiles for
// every core, which makes ordinary sizes one band.
int bandRows(int width) {
  int tilesAcross = (width + 63) / 64;
  int cores = std::max(1u, std::thread::hardware_concurrency());
  return 64 * std::max(1, (64 * cores + tilesAcross - 1) / tilesAcross);
}

void reportProgress(const Options& options, int percent, std::chrono::steady_clock::time_point start) {
  std::fprintf(stderr, "\rhollow-still: %dx%d, %3d%% done, %.1f s", options.width, options.height, percent,
               secondsSince(start));
}

void drawBands(const Options& options, std::chrono::steady_clock::time_point start) {
  const int band = bandRows(options.width);
  for (int y0 = 0; y0 < options.height; y0 += band) {
    int y1 = std::min(options.height, y0 + band);
    glRectf(-1.0f, 2.0f * y0 / options.height - 1.0f, 1.0f, 2.0f * y1 / options.height - 1.0f);
    // Wait for the band while showing the time; only a finished band is counted.
    GLsync finished = glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
    glFlush();
    while (glClientWaitSync(finished, 0, 500000000) == GL_TIMEOUT_EXPIRED)
      reportProgress(options, 100 * y0 / options.height, start);
    glDeleteSync(finished);
    glFinish();
    reportProgress(options, 100 * y1 / options.height, start);
  }
}

// The window host's pass: columns of eight tiles from the left, each column
// from the bottom up, one submission each.
void drawHostTiles(const Options& options, std::chrono::steady_clock::time_point start) {
  int tiles = 0;
  for (float x0 = -1.0f; x0 < 1.0f; x0 += 0.25f) {
    for (float y0 = -1.0f; y0 < 1.0f; y0 += 0.25f) {
      glRectf(x0, y0, x0 + 0.25f, y0 + 0.25f);
      glFlush();
      ++tiles;
    }
    glFinish();
    reportProgress(options, 100 * tiles / 64, start);
  }
}

void checkDriverLimits(const Options& options) {
  GLint maxTexture = 0, maxViewport[2] = {0, 0};
  glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxTexture);
  glGetIntegerv(GL_MAX_VIEWPORT_DIMS, maxViewport);
  int maxWidth = std::min(maxTexture, maxViewport[0]), maxHeight = std::min(maxTexture, maxViewport[1]);
  if (options.width > maxWidth || options.height > maxHeight)
    throw UsageError("--size " + std::to_string(options.width) + "x" + std::to_string(options.height) +
               " is larger than this driver draws; the largest is " + std::to_string(maxWidth) + "x" +
               std::to_string(maxHeight));
}

}  // namespace

int main(int argc, char** argv) {
  Options options = parseOptions(argc, argv);
  PictureFile picture(options.output);
  try {
    auto start = std::chrono::steady_clock::now();
    hollow::HeadlessGl gl;
    checkDriverLimits(options);
    GLuint program = hollow::buildFragmentProgram(hollowProgramText);
    // Same target as the window host: an 8-bit RGB texture the size of the picture.
    hollow::RenderTarget target(options.width, options.height, GL_RGB);
    glUseProgram(program);
    glUniform2f(glGetUniformLocation(program, "R"), static_cast<float>(options.width),
                static_cast<float>(options.height));
    if (options.hostTiles) drawHostTiles(options, start);
    else drawBands(options, start);
    std::fputc('\n', stderr);
    std::vector<unsigned char> rgb(static_cast<size_t>(options.width) * options.height * 3);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, options.width, options.height, GL_RGB, GL_UNSIGNED_BYTE, rgb.data());
    if (glGetError() != GL_NO_ERROR) throw hollow::GlError("the GL reported an error while drawing the picture");
    picture.write(options.width, options.height, rgb);
    std::fprintf(stderr, "hollow-still: wrote %s in %.1f s\n", options.output.c_str(), secondsSince(start));
  } catch (const UsageError& e) {
    std::fprintf(stderr, "hollow-still: %s\nTry 'hollow-still --help'.\n", e.what());
    return 2;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "hollow-still: %s\n", e.what());
    return 1;
  }
  return 0;
}
