#include "png_output.h"

#include "errors.h"

namespace hollow::picture {

using command::Failure;

PngOutput::PngOutput(OutputFile& output, int width, int height, int depth, const PngText& text) : output_(output) {
  channel_.file = output.open();
  png_structp png = handles_.png = createPngWrite(channel_);
  if (!png) throw Failure("libpng cannot start a PNG");
  png_infop info = handles_.info = png_create_info_struct(png);
  if (!info) throw Failure("libpng cannot start a PNG");
  std::vector<png_text> chunks(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    chunks[i].compression = PNG_TEXT_COMPRESSION_NONE;
    chunks[i].key = const_cast<char*>(text[i].first.c_str());
    chunks[i].text = const_cast<char*>(text[i].second.c_str());
  }
  png_text* chunkData = chunks.data();
  const int chunkCount = static_cast<int>(chunks.size());
  const bool written = pngCalls(png, [&] {
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), depth,
                 PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    // The pixels are sRGB-encoded: a viewer applies the sRGB curve.
    png_set_sRGB(png, info, PNG_sRGB_INTENT_PERCEPTUAL);
    png_set_text(png, info, chunkData, chunkCount);
    png_write_info(png, info);
    // PNG's 16-bit samples are big-endian.
    if (depth == 16) png_set_swap(png);
  });
  if (!written) fail();
}

void PngOutput::fail() {
  if (channel_.systemError) output_.fail(channel_.systemError);
  throw Failure("libpng cannot encode " + output_.path() + ": " + channel_.message);
}

void PngOutput::writeRow(const void* row) {
  png_structp png = handles_.png;
  if (!pngCalls(png, [png, row] { png_write_row(png, static_cast<png_const_bytep>(row)); })) fail();
}

void PngOutput::finish() {
  png_structp png = handles_.png;
  if (!pngCalls(png, [png] { png_write_end(png, nullptr); })) fail();
  output_.commit();
}

}  // namespace hollow::picture
