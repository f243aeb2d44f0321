#include "part_reader.h"

#include <cerrno>
#include <cstring>

#include "errors.h"

namespace hollow::stitch {

using hollow::still::Failure;

void PartReader::onError(png_structp png, png_const_charp message) {
  static_cast<PartReader*>(png_get_error_ptr(png))->libpngError_ = message;
  png_longjmp(png, 1);
}

// Reads for libpng, telling a file that ends early from one the system cannot read.
void PartReader::onRead(png_structp png, png_bytep data, size_t size) {
  PartReader& part = *static_cast<PartReader*>(png_get_io_ptr(png));
  if (std::fread(data, 1, size, part.handles_.file) == size) return;
  if (std::feof(part.handles_.file)) part.endedEarly_ = true;
  else part.readError_ = errno;
  png_error(png, "short read");
}

PartReader::PartReader(std::string path) : path_(std::move(path)) {
  handles_.file = std::fopen(path_.c_str(), "rb");
  if (!handles_.file) throw Failure("cannot read the part '" + path_ + "': " + std::strerror(errno));
  unsigned char signature[8] = {};
  if (std::fread(signature, 1, 8, handles_.file) != 8 || png_sig_cmp(signature, 0, 8) != 0)
    throw Failure("'" + path_ + "' is not a PNG, so not a part drawn by hollow-still --region");
  handles_.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, this, onError, nullptr);
  handles_.info = handles_.png ? png_create_info_struct(handles_.png) : nullptr;
  if (!handles_.info) throw Failure("libpng cannot read '" + path_ + "'");
  if (setjmp(png_jmpbuf(handles_.png))) fail("cannot be read");
  png_set_read_fn(handles_.png, this, onRead);
  png_set_sig_bytes(handles_.png, 8);
  png_read_info(handles_.png, handles_.info);
  png_textp text = nullptr;
  const int count = png_get_text(handles_.png, handles_.info, &text, nullptr);
  const char* tagText = nullptr;
  for (int i = 0; i < count; ++i) {
    if (std::strcmp(text[i].key, hollow::still::kPictureTagKey) == 0) tagText = text[i].text;
    if (std::strcmp(text[i].key, "Software") == 0) software_ = text[i].text;
  }
  if (!tagText)
    throw Failure("'" + path_ + "' is not a part drawn by hollow-still --region: it says no picture it belongs to");
  const std::optional<hollow::still::PictureTag> tag = hollow::still::parseTag(tagText);
  if (!tag)
    throw Failure("'" + path_ + "' is not a part drawn by hollow-still --region: its picture tag '" + tagText +
                  "' is not one hollow-still writes");
  tag_ = *tag;
  const hollow::still::Rect& r = tag_.region;
  png_structp png = handles_.png;
  png_infop info = handles_.info;
  if (png_get_image_width(png, info) != static_cast<png_uint_32>(r.width) ||
      png_get_image_height(png, info) != static_cast<png_uint_32>(r.height) || png_get_bit_depth(png, info) != tag_.depth ||
      png_get_color_type(png, info) != PNG_COLOR_TYPE_RGB || png_get_interlace_type(png, info) != PNG_INTERLACE_NONE)
    throw Failure("'" + path_ + "' is not the part its tag says: its size or format differs from region " +
                  hollow::still::sizeText(r.width, r.height) + " at " + std::to_string(tag_.depth) +
                  " bits");
  if (tag_.depth == 16) png_set_swap(handles_.png);
}

PartReader::Handles::~Handles() {
  if (png) png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
  if (file) std::fclose(file);
}

void PartReader::fail(const std::string& what) {
  if (endedEarly_) throw Failure("the part '" + path_ + "' is truncated: the file ends before its last row");
  if (readError_) throw Failure("cannot read the part '" + path_ + "': " + std::strerror(readError_));
  throw Failure("the part '" + path_ + "' " + what + ": " + libpngError_);
}

void PartReader::readRow(void* row) {
  if (setjmp(png_jmpbuf(handles_.png))) fail("is damaged");
  png_read_row(handles_.png, static_cast<png_bytep>(row), nullptr);
}

void PartReader::finish() {
  if (setjmp(png_jmpbuf(handles_.png))) fail("is damaged");
  png_read_end(handles_.png, nullptr);
}

}  // namespace hollow::stitch
