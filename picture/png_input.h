// One part of a picture, as hollow-still --region wrote it: its tag read
// when it is opened, its rows one by one when they are wanted. A file that is
// not such a part, or ends early, is named in the error.
#pragma once

#include <png.h>

#include <cstdio>
#include <string>

#include "picture_tag.h"
#include "png_channel.h"

namespace hollow::picture {

class PngInput {
 public:
  // Reads the header and the tag; throws Failure naming the file.
  explicit PngInput(std::string path);
  PngInput(const PngInput&) = delete;
  PngInput& operator=(const PngInput&) = delete;

  const PictureTag& tag() const { return tag_; }
  // The program that drew it, as its Software chunk says.
  const std::string& software() const { return software_; }

  // The next row from the top, width x 3 samples: bytes at 8 bits, native
  // uint16_t at 16.
  void readRow(void* row);
  // After the last row: the file must end as a PNG does.
  void finish();

 private:
  [[noreturn]] void fail(const std::string& what);
  // Freed however the construction ends.
  struct Handles {
    FILE* file = nullptr;
    png_structp png = nullptr;
    png_infop info = nullptr;
    ~Handles();
  };
  std::string path_;
  PngChannel channel_;
  Handles handles_;
  PictureTag tag_;
  std::string software_;
};

}  // namespace hollow::picture
