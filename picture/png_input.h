// One part of a picture, as hollow-still --region wrote it: its tag read
// when it is opened, its rows one by one when they are wanted. A file that is
// not such a part, breaks the PNG format's rules, ends early or goes on past
// its last row is named in the error (see picture_messages.h for every
// reason). Only a regular file is read: a FIFO, a device or a folder is
// refused before a byte of it is read, so that no reading waits for a writer.
// Between rows its file may be closed and the decoder kept, so that many
// parts can be read side by side with few files open.
#pragma once

#include <png.h>
#include <sys/stat.h>

#include <cstdio>
#include <string>
#include <vector>

#include "picture_tag.h"
#include "png_channel.h"
#include "png_datastream.h"
#include "text_chunk.h"

namespace hollow::picture {

class PngInput {
 public:
  // Reads the header and the tag; throws Failure naming the file, or
  // std::bad_alloc when memory runs out (which says nothing of the part).
  explicit PngInput(std::string path);
  PngInput(const PngInput&) = delete;
  PngInput& operator=(const PngInput&) = delete;

  const PictureTag& tag() const { return tag_; }
  // The program that drew it, as its Software chunk says: printable text.
  const std::string& software() const { return software_; }

  // The next row from the top, width x 3 samples: bytes at 8 bits, native
  // uint16_t at 16. The last row must end the image data.
  void readRow(void* row);
  // After the last row: the file must end as a PNG does, with IEND.
  void finish();

  // Closes the file and keeps the decoder where it is: the next readRow or
  // finish opens the file again and reads on from there, once it has made
  // sure that it is still the same file.
  void suspend();
  bool suspended() const { return handles_.file == nullptr; }

 private:
  // What the text chunks said, gathered as libpng meets them.
  struct Texts {
    std::vector<std::string> tags;  // the different picture tags, two at most
    std::string software;
    std::string refusal;  // the whole message a chunk is refused with, once one is
    bool outOfMemory = false;
  };
  // libpng's call for each text chunk and each chunk it does not know.
  static int takeChunk(png_structp png, png_unknown_chunkp chunk);
  int take(const png_unknown_chunk& chunk) noexcept;
  // Why a text chunk makes the file no part (a whole message), or empty.
  std::string refusalOf(const TextChunk& read) const;
  // The part's one picture tag; throws Failure for none, several or a broken one.
  std::string checkedTag() const;
  [[noreturn]] void notAPart(const std::string& why) const;
  [[noreturn]] void fail();
  // Opens the file for reading, if it is a regular file; throws Failure.
  struct stat openFile();
  void resume();
  // Freed however the construction ends.
  struct Handles {
    FILE* file = nullptr;
    png_structp png = nullptr;
    png_infop info = nullptr;
    ~Handles();
  };
  std::string path_;
  PngChannel channel_;
  DatastreamCheck datastream_;
  Handles handles_;
  Texts texts_;
  PictureTag tag_;
  std::string software_;
  // The file as first opened, to know it again, and where reading left off.
  struct stat opened_;
  off_t offset_ = 0;
  size_t rowBytes_ = 0;
  png_uint_32 rowsLeft_ = 0;
  bool rowsRead_ = false;  // the last row has been read
};

}  // namespace hollow::picture
