#include "png_output.h"

#include <png.h>

#include <cerrno>

#include "errors.h"

namespace hollow::still {

struct PngCallbacks {
  static PngOutput& of(png_structp png) { return *static_cast<PngOutput*>(png_get_io_ptr(png)); }
  static void write(png_structp png, png_bytep data, size_t size) {
    PngOutput& out = of(png);
    if (std::fwrite(data, 1, size, out.stream_) != size) {
      out.writeError_ = errno ? errno : EIO;
      png_error(png, "write refused");
    }
  }
  static void flush(png_structp png) {
    PngOutput& out = of(png);
    if (std::fflush(out.stream_) != 0) {
      out.writeError_ = errno;
      png_error(png, "flush refused");
    }
  }
  static void error(png_structp png, png_const_charp message) {
    static_cast<PngOutput*>(png_get_error_ptr(png))->libpngError_ = message;
    png_longjmp(png, 1);
  }
};

PngOutput::PngOutput(OutputFile& output, int width, int height, int depth, const PngText& text)
    : output_(output), stream_(output.open()) {
  png_structp png = handles_.png =
      png_create_write_struct(PNG_LIBPNG_VER_STRING, this, PngCallbacks::error, nullptr);
  if (!png) throw Failure("libpng cannot start a PNG");
  png_infop info = handles_.info = png_create_info_struct(png);
  if (!info) throw Failure("libpng cannot start a PNG");
  if (setjmp(png_jmpbuf(png))) fail();
  png_set_write_fn(png, this, PngCallbacks::write, PngCallbacks::flush);
  png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), depth,
               PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  // The pixels are sRGB-encoded: a viewer applies the sRGB curve.
  png_set_sRGB(png, info, PNG_sRGB_INTENT_PERCEPTUAL);
  std::vector<png_text> chunks(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    chunks[i].compression = PNG_TEXT_COMPRESSION_NONE;
    chunks[i].key = const_cast<char*>(text[i].first.c_str());
    chunks[i].text = const_cast<char*>(text[i].second.c_str());
  }
  png_set_text(png, info, chunks.data(), static_cast<int>(chunks.size()));
  png_write_info(png, info);
  // PNG's 16-bit samples are big-endian.
  if (depth == 16) png_set_swap(png);
}

void PngOutput::fail() {
  if (writeError_) output_.fail(writeError_);
  throw Failure("libpng cannot encode " + output_.path() + ": " + libpngError_);
}

void PngOutput::writeRow(const void* row) {
  if (setjmp(png_jmpbuf(handles_.png))) fail();
  png_write_row(handles_.png, static_cast<png_const_bytep>(row));
}

void PngOutput::finish() {
  if (setjmp(png_jmpbuf(handles_.png))) fail();
  png_write_end(handles_.png, nullptr);
  output_.commit();
}

}  // namespace hollow::still
