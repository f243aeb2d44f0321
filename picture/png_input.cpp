#include "png_input.h"

#include <cerrno>
#include <cstring>
#include <optional>

#include "errors.h"

namespace hollow::picture {

PngInput::PngInput(std::string path) : path_(std::move(path)) {
  channel_.file = handles_.file = std::fopen(path_.c_str(), "rb");
  if (!handles_.file) throw Failure("cannot read the part '" + path_ + "': " + std::strerror(errno));
  unsigned char signature[8] = {};
  if (std::fread(signature, 1, 8, handles_.file) != 8 || png_sig_cmp(signature, 0, 8) != 0)
    throw Failure("'" + path_ + "' is not a PNG, so not a part drawn by hollow-still --region");
  handles_.png = createPngRead(channel_);
  handles_.info = handles_.png ? png_create_info_struct(handles_.png) : nullptr;
  if (!handles_.info) throw Failure("libpng cannot read '" + path_ + "'");
  png_structp png = handles_.png;
  png_infop info = handles_.info;
  if (!pngCalls(png, [png, info] {
        png_set_sig_bytes(png, sizeof signature);
        png_read_info(png, info);
      }))
    fail("cannot be read");
  png_textp text = nullptr;
  const int count = png_get_text(png, info, &text, nullptr);
  const char* tagText = nullptr;
  for (int i = 0; i < count; ++i) {
    if (std::strcmp(text[i].key, kPictureTagKey) == 0) tagText = text[i].text;
    if (std::strcmp(text[i].key, "Software") == 0) software_ = text[i].text;
  }
  if (!tagText)
    throw Failure("'" + path_ + "' is not a part drawn by hollow-still --region: it says no picture it belongs to");
  const std::optional<PictureTag> tag = parseTag(tagText);
  if (!tag)
    throw Failure("'" + path_ + "' is not a part drawn by hollow-still --region: its picture tag '" + tagText +
                  "' is not one hollow-still writes");
  tag_ = *tag;
  const Rect& r = tag_.region;
  if (png_get_image_width(png, info) != static_cast<png_uint_32>(r.width) ||
      png_get_image_height(png, info) != static_cast<png_uint_32>(r.height) || png_get_bit_depth(png, info) != tag_.depth ||
      png_get_color_type(png, info) != PNG_COLOR_TYPE_RGB || png_get_interlace_type(png, info) != PNG_INTERLACE_NONE)
    throw Failure("'" + path_ + "' is not the part its tag says: its size or format differs from region " +
                  sizeText(r.width, r.height) + " at " + std::to_string(tag_.depth) + " bits");
  if (tag_.depth == 16) png_set_swap(png);
}

PngInput::Handles::~Handles() {
  if (png) png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
  if (file) std::fclose(file);
}

void PngInput::fail(const std::string& what) {
  if (channel_.endedEarly) throw Failure("the part '" + path_ + "' is truncated: the file ends before its last row");
  if (channel_.systemError)
    throw Failure("cannot read the part '" + path_ + "': " + std::strerror(channel_.systemError));
  throw Failure("the part '" + path_ + "' " + what + ": " + channel_.message);
}

void PngInput::readRow(void* row) {
  png_structp png = handles_.png;
  if (!pngCalls(png, [png, row] { png_read_row(png, static_cast<png_bytep>(row), nullptr); })) fail("is damaged");
}

void PngInput::finish() {
  png_structp png = handles_.png;
  if (!pngCalls(png, [png] { png_read_end(png, nullptr); })) fail("is damaged");
}

}  // namespace hollow::picture
