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
  if (std::fread(data, 1, size, part.file_) == size) return;
  if (std::feof(part.file_)) part.endedEarly_ = true;
  else part.readError_ = errno;
  png_error(png, "short read");
}

PartReader::PartReader(std::string path) : path_(std::move(path)) {
  file_ = std::fopen(path_.c_str(), "rb");
  if (!file_) throw Failure("cannot read the part '" + path_ + "': " + std::strerror(errno));
  unsigned char signature[8] = {};
  if (std::fread(signature, 1, 8, file_) != 8 || png_sig_cmp(signature, 0, 8) != 0)
    throw Failure("'" + path_ + "' is not a PNG, so not a part drawn by hollow-still --region");
  png_ = png_create_read_struct(PNG_LIBPNG_VER_STRING, this, onError, nullptr);
  info_ = png_ ? png_create_info_struct(png_) : nullptr;
  if (!info_) throw Failure("libpng cannot read '" + path_ + "'");
  if (setjmp(png_jmpbuf(png_))) fail("cannot be read");
  png_set_read_fn(png_, this, onRead);
  png_set_sig_bytes(png_, 8);
  png_read_info(png_, info_);
  png_textp text = nullptr;
  const int count = png_get_text(png_, info_, &text, nullptr);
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
  if (png_get_image_width(png_, info_) != static_cast<png_uint_32>(r.width) ||
      png_get_image_height(png_, info_) != static_cast<png_uint_32>(r.height) ||
      png_get_bit_depth(png_, info_) != tag_.depth || png_get_color_type(png_, info_) != PNG_COLOR_TYPE_RGB ||
      png_get_interlace_type(png_, info_) != PNG_INTERLACE_NONE)
    throw Failure("'" + path_ + "' is not the part its tag says: its size or format differs from region " +
                  std::to_string(r.width) + "x" + std::to_string(r.height) + " at " + std::to_string(tag_.depth) +
                  " bits");
  if (tag_.depth == 16) png_set_swap(png_);
}

PartReader::~PartReader() {
  if (png_) png_destroy_read_struct(&png_, info_ ? &info_ : nullptr, nullptr);
  if (file_) std::fclose(file_);
}

void PartReader::fail(const std::string& what) {
  if (endedEarly_) throw Failure("the part '" + path_ + "' is truncated: the file ends before its last row");
  if (readError_) throw Failure("cannot read the part '" + path_ + "': " + std::strerror(readError_));
  throw Failure("the part '" + path_ + "' " + what + ": " + libpngError_);
}

void PartReader::readRow(void* row) {
  if (setjmp(png_jmpbuf(png_))) fail("is damaged");
  png_read_row(png_, static_cast<png_bytep>(row), nullptr);
}

void PartReader::finish() {
  if (setjmp(png_jmpbuf(png_))) fail("is damaged");
  png_read_end(png_, nullptr);
}

}  // namespace hollow::stitch
