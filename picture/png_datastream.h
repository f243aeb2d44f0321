// What a PNG's bytes must be, checked as libpng reads them, in order, from
// the first chunk on: the chunks' order (the header IHDR first, the image data
// chunks IDAT one after another, the end IEND last) and the image data, whose
// chunks together hold one zlib stream that inflates to exactly the rows and
// has nothing after it. The chunks may split that stream anywhere, into
// chunks of any size, empty ones too.
//
// libpng's sequential reader leaves both to its caller: it takes a chunk it
// does not know before IHDR, and after the last row it reads the stream's end
// only as far as one buffer reaches, skipping the image data chunks after it
// unread, so that it can neither tell an end split over small chunks from
// data past the last row nor see data after the stream's end. So the image
// data is inflated here too, beside libpng's own reading, into a scratch
// buffer: that costs a second inflate of each part, small beside the deflate
// of the joined picture.
#pragma once

#include <zlib.h>

#include <cstddef>
#include <cstdint>
#include <string>

namespace hollow::picture {

class DatastreamCheck {
 public:
  DatastreamCheck() = default;
  ~DatastreamCheck();
  DatastreamCheck(const DatastreamCheck&) = delete;
  DatastreamCheck& operator=(const DatastreamCheck&) = delete;

  // The image data's size once inflated: the rows with their filter bytes.
  // Known from the header; set before the first image data is read.
  void expectImageBytes(std::uint64_t bytes) { expected_ = bytes; }

  // The next `size` bytes of the file, as libpng read them; false once they
  // break a rule, fault() then saying which (a kPartDamaged reason), or once
  // zlib found no memory (outOfMemory()).
  bool take(const unsigned char* data, size_t size);

  const std::string& fault() const { return fault_; }
  bool outOfMemory() const { return outOfMemory_; }
  // The image data is all there and the chunks after it are being read.
  bool afterImageData() const { return stage_ == Stage::kAfterImageData || stage_ == Stage::kEnded; }

 private:
  // Where the chunks are: before IHDR, between it and the image data, in the
  // image data, after it, or past IEND.
  enum class Stage { kBeforeHeader, kBeforeImageData, kImageData, kAfterImageData, kEnded };
  // Where in a chunk the next byte is: its length and type, its data, its CRC.
  enum class Place { kHead, kData, kCrc };

  bool startChunk();
  bool inflateImageData(const unsigned char* data, size_t size);
  bool refuse(std::string why);

  Stage stage_ = Stage::kBeforeHeader;
  Place place_ = Place::kHead;
  unsigned char head_[8] = {};
  size_t got_ = 0;           // bytes of the head or the CRC read so far
  std::uint32_t left_ = 0;   // data bytes of this chunk still to come
  bool imageChunk_ = false;  // this chunk is an IDAT
  std::string firstAfter_;   // the type of the first chunk after the image data
  z_stream zlib_{};
  bool inflating_ = false, streamEnded_ = false;
  std::uint64_t expected_ = 0, inflated_ = 0;
  std::string fault_;
  bool outOfMemory_ = false;
};

}  // namespace hollow::picture
