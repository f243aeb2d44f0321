// A PNG written row by row as the picture is finished: RGB, 8 or 16 bits a
// channel, marked as sRGB, with text chunks. A write the system refuses ends
// with its reason ("No space left on device"), not libpng's.
#pragma once

#include <png.h>

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "output_file.h"
#include "png_channel.h"

namespace hollow::picture {

using PngText = std::vector<std::pair<std::string, std::string>>;

class PngOutput {
 public:
  // Writes the header and the text chunks to `output`'s stream.
  PngOutput(OutputFile& output, int width, int height, int depth, const PngText& text);
  PngOutput(const PngOutput&) = delete;
  PngOutput& operator=(const PngOutput&) = delete;

  // The next row from the top: width x 3 bytes at 8 bits, width x 3 uint16_t at 16.
  void writeRow(const void* row);

  // Ends the PNG and puts the file in place.
  void finish();

 private:
  // libpng's two records, freed however construction ends.
  struct Handles {
    png_structp png = nullptr;
    png_infop info = nullptr;
    ~Handles() { png_destroy_write_struct(&png, &info); }
  };
  OutputFile& output_;
  PngChannel channel_;
  Handles handles_;
  [[noreturn]] void fail();
};

}  // namespace hollow::picture
