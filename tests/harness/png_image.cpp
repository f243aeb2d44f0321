#include "png_image.h"

#include <png.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>

namespace hollow::test {

RgbImage readPng(const std::string& path) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str()))
    throw std::runtime_error("cannot read " + path + ": " + image.message);
  image.format = PNG_FORMAT_RGB;
  RgbImage out;
  out.width = static_cast<int>(image.width);
  out.height = static_cast<int>(image.height);
  out.rgb.resize(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, out.rgb.data(), 0, nullptr)) {
    png_image_free(&image);
    throw std::runtime_error("cannot decode " + path + ": " + image.message);
  }
  return out;
}

void writePng(const std::string& path, const RgbImage& image) {
  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  png.width = static_cast<png_uint_32>(image.width);
  png.height = static_cast<png_uint_32>(image.height);
  png.format = PNG_FORMAT_RGB;
  if (!png_image_write_to_file(&png, path.c_str(), 0, image.rgb.data(), 0, nullptr))
    throw std::runtime_error("cannot write " + path + ": " + png.message);
}

PngFile readPngFile(const std::string& path) {
  FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) throw std::runtime_error("cannot open " + path);
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  PngFile out;
  std::vector<png_byte> row;
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(file);
    throw std::runtime_error("cannot decode " + path);
  }
  png_init_io(png, file);
  png_read_info(png, info);
  out.width = static_cast<int>(png_get_image_width(png, info));
  out.height = static_cast<int>(png_get_image_height(png, info));
  out.depth = png_get_bit_depth(png, info);
  int type = png_get_color_type(png, info);
  if (type != PNG_COLOR_TYPE_RGB || (out.depth != 8 && out.depth != 16) ||
      png_get_interlace_type(png, info) != PNG_INTERLACE_NONE)
    png_error(png, "not an RGB PNG of 8 or 16 bits");
  int intent = 0;
  out.srgb = png_get_sRGB(png, info, &intent) != 0;
  png_textp text = nullptr;
  int count = png_get_text(png, info, &text, nullptr);
  for (int i = 0; i < count; ++i) out.text[text[i].key] = text[i].text;
  const size_t bytes = static_cast<size_t>(out.width) * 3 * (out.depth / 8);
  row.resize(bytes);
  out.rgb.resize(static_cast<size_t>(out.width) * out.height * 3);
  for (int y = 0; y < out.height; ++y) {
    png_read_row(png, row.data(), nullptr);
    for (int i = 0; i < out.width * 3; ++i)
      out.rgb[static_cast<size_t>(y) * out.width * 3 + i] =
          out.depth == 8 ? row[i] : static_cast<std::uint16_t>(row[2 * i] << 8 | row[2 * i + 1]);
  }
  png_read_end(png, info);
  png_destroy_read_struct(&png, &info, nullptr);
  std::fclose(file);
  return out;
}

ImageDifference compareImages(const RgbImage& a, const RgbImage& b) {
  if (a.width != b.width || a.height != b.height)
    throw std::invalid_argument("pictures of different sizes: " + std::to_string(a.width) + "x" +
                                std::to_string(a.height) + " and " + std::to_string(b.width) + "x" +
                                std::to_string(b.height));
  ImageDifference d;
  for (int y = 0; y < a.height; ++y)
    for (int x = 0; x < a.width; ++x) {
      int largest = 0;
      for (int c = 0; c < 3; ++c) largest = std::max(largest, std::abs(a.pixel(x, y)[c] - b.pixel(x, y)[c]));
      if (largest == 0) continue;
      if (d.differingPixels++ == 0) d.firstX = x, d.firstY = y;
      d.largestChannelDifference = std::max(d.largestChannelDifference, largest);
    }
  return d;
}

long differingFromCrop(const PngFile& whole, const PngFile& part, int x0, int y0) {
  if (x0 < 0 || y0 < 0 || x0 + part.width > whole.width || y0 + part.height > whole.height || part.depth != whole.depth)
    return -1;
  long differing = 0;
  for (int y = 0; y < part.height; ++y)
    for (int x = 0; x < part.width; ++x)
      for (int c = 0; c < 3; ++c) differing += part.at(x, y, c) != whole.at(x0 + x, y0 + y, c);
  return differing;
}

long differingSamples(const PngFile& a, const PngFile& b) {
  if (a.width != b.width || a.height != b.height) return -1;
  return differingFromCrop(a, b, 0, 0);
}

}  // namespace hollow::test
