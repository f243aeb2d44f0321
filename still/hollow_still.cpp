// hollow-still: draws the stored fragment program headlessly (EGL, no display)
// at a chosen size and writes the picture as a PNG.
#include <png.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "headless_gl.h"
#include "program_text.h"

namespace {

const char* const kUsage =
    "usage: hollow-still [--width N] [--height N] [--output FILE.png]\n"
    "Draws the picture at the given size through a surfaceless EGL context and writes it as a PNG.\n"
    "  --width N        picture width in pixels (default 480)\n"
    "  --height N       picture height in pixels (default 270)\n"
    "  --output FILE    where to write the PNG (default hollow.png)\n"
    "  --help           show this text\n";

struct Options {
  int width = 480;
  int height = 270;
  std::string output = "hollow.png";
};

[[noreturn]] void usageError(const std::string& message) {
  std::fprintf(stderr, "hollow-still: %s\nTry 'hollow-still --help'.\n", message.c_str());
  std::exit(2);
}

int parseSize(const char* name, const char* text) {
  char* end = nullptr;
  long value = std::strtol(text, &end, 10);
  if (*text == '\0' || *end != '\0' || value < 1 || value > 16384)
    usageError(std::string(name) + " must be a whole number from 1 to 16384, not '" + text + "'");
  return static_cast<int>(value);
}

Options parseOptions(int argc, char** argv) {
  Options options;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "--help" || arg == "-h") {
      std::fputs(kUsage, stdout);
      std::exit(0);
    }
    if (arg != "--width" && arg != "--height" && arg != "--output") usageError("unknown argument '" + arg + "'");
    if (i + 1 == argc) usageError(arg + " needs a value");
    const char* value = argv[++i];
    if (arg == "--width") options.width = parseSize("--width", value);
    else if (arg == "--height") options.height = parseSize("--height", value);
    else options.output = value;
  }
  return options;
}

// Writes bottom-up GL rows as a top-down PNG, through a temporary file so that a
// failed write leaves nothing behind.
void writePng(const std::string& path, int width, int height, const std::vector<unsigned char>& rgb) {
  std::string partial = path + ".partial";
  FILE* file = std::fopen(partial.c_str(), "wb");
  if (!file) throw hollow::GlError("cannot open " + partial + " for writing: " + std::strerror(errno));
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (!info || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    std::fclose(file);
    std::remove(partial.c_str());
    throw hollow::GlError("cannot write the PNG " + partial);
  }
  png_init_io(png, file);
  png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  for (int y = height - 1; y >= 0; --y) png_write_row(png, &rgb[static_cast<size_t>(y) * width * 3]);
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  bool closed = std::fclose(file) == 0;
  if (!closed || std::rename(partial.c_str(), path.c_str()) != 0) {
    std::remove(partial.c_str());
    throw hollow::GlError("cannot write " + path + ": " + std::strerror(errno));
  }
}

}  // namespace

int main(int argc, char** argv) {
  Options options = parseOptions(argc, argv);
  try {
    auto start = std::chrono::steady_clock::now();
    hollow::HeadlessGl gl;
    GLuint program = hollow::buildFragmentProgram(hollowProgramText);
    // Same target as the window host: an 8-bit RGB texture the size of the picture.
    hollow::RenderTarget target(options.width, options.height, GL_RGB);
    glUseProgram(program);
    glUniform2f(glGetUniformLocation(program, "R"), static_cast<float>(options.width),
                static_cast<float>(options.height));
    std::fprintf(stderr, "hollow-still: drawing %dx%d ...\n", options.width, options.height);
    glRectf(-1.0f, -1.0f, 1.0f, 1.0f);
    std::vector<unsigned char> rgb(static_cast<size_t>(options.width) * options.height * 3);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, options.width, options.height, GL_RGB, GL_UNSIGNED_BYTE, rgb.data());
    if (glGetError() != GL_NO_ERROR) throw hollow::GlError("reading the picture back failed");
    writePng(options.output, options.width, options.height, rgb);
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::fprintf(stderr, "hollow-still: wrote %s in %.1f s\n", options.output.c_str(), seconds);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "hollow-still: %s\n", e.what());
    return 1;
  }
  return 0;
}
