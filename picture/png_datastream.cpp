#include "png_datastream.h"

#include <algorithm>
#include <cstring>

#include "picture_messages.h"

namespace hollow::picture {

using command::fill;

namespace {

constexpr size_t kHeadBytes = 8, kCrcBytes = 4;

std::uint32_t bigEndian(const unsigned char* bytes) {
  return std::uint32_t{bytes[0]} << 24 | std::uint32_t{bytes[1]} << 16 | std::uint32_t{bytes[2]} << 8 | bytes[3];
}

}  // namespace

DatastreamCheck::~DatastreamCheck() {
  if (inflating_) inflateEnd(&zlib_);
}

bool DatastreamCheck::refuse(std::string why) {
  fault_ = std::move(why);
  return false;
}

bool DatastreamCheck::take(const unsigned char* data, size_t size) {
  if (!fault_.empty() || outOfMemory_) return false;
  while (size > 0) {
    if (stage_ == Stage::kEnded) return refuse(fill(kAfterEnd, {}));
    size_t used = 0;
    switch (place_) {
      case Place::kHead:
        used = std::min(size, kHeadBytes - got_);
        std::memcpy(head_ + got_, data, used);
        got_ += used;
        if (got_ == kHeadBytes && !startChunk()) return false;
        break;
      case Place::kData:
        used = std::min<size_t>(size, left_);
        if (imageChunk_ && !inflateImageData(data, used)) return false;
        left_ -= static_cast<std::uint32_t>(used);
        if (left_ == 0) place_ = Place::kCrc;
        break;
      case Place::kCrc:
        used = std::min(size, kCrcBytes - got_);
        got_ += used;
        if (got_ == kCrcBytes) {
          got_ = 0;
          place_ = Place::kHead;
          if (std::memcmp(head_ + 4, "IEND", 4) == 0) stage_ = Stage::kEnded;
        }
        break;
    }
    data += used;
    size -= used;
  }
  return true;
}

bool DatastreamCheck::startChunk() {
  const std::string type(reinterpret_cast<const char*>(head_ + 4), 4);
  left_ = bigEndian(head_);
  got_ = 0;
  place_ = left_ ? Place::kData : Place::kCrc;
  imageChunk_ = type == "IDAT";
  switch (stage_) {
    case Stage::kBeforeHeader:
      if (type != "IHDR") return refuse(fill(kFirstChunk, {type}));
      stage_ = Stage::kBeforeImageData;
      break;
    case Stage::kBeforeImageData:
      if (type == "IEND") return refuse(fill(kNoImageData, {}));
      if (imageChunk_) stage_ = Stage::kImageData;
      break;
    case Stage::kImageData:
      if (imageChunk_) break;
      // The image data has ended: its stream must have too, with every row.
      if (!streamEnded_) return refuse(fill(inflated_ < expected_ ? kImageDataStops : kStreamCut, {type}));
      stage_ = Stage::kAfterImageData;
      firstAfter_ = type;
      break;
    case Stage::kAfterImageData:
      if (imageChunk_) return refuse(fill(kImageDataSplit, {firstAfter_}));
      break;
    case Stage::kEnded:
      return refuse(fill(kAfterEnd, {}));
  }
  return true;
}

bool DatastreamCheck::inflateImageData(const unsigned char* data, size_t size) {
  if (size == 0) return true;
  if (streamEnded_) return refuse(fill(kPastStreamEnd, {}));
  if (!inflating_) {
    // The window's 32K at most (15 bits), as PNG requires.
    if (inflateInit(&zlib_) != Z_OK) {
      outOfMemory_ = true;
      return false;
    }
    inflating_ = true;
  }
  zlib_.next_in = const_cast<unsigned char*>(data);
  zlib_.avail_in = static_cast<uInt>(size);
  unsigned char scratch[16 * 1024];
  while (zlib_.avail_in > 0) {
    if (streamEnded_) return refuse(fill(kPastStreamEnd, {}));
    zlib_.next_out = scratch;
    zlib_.avail_out = sizeof scratch;
    const int result = inflate(&zlib_, Z_NO_FLUSH);
    inflated_ += sizeof scratch - zlib_.avail_out;
    // Stopped here, image data that inflates to gigabytes past its rows costs a blink.
    if (inflated_ > expected_) return refuse(fill(kPastLastRow, {}));
    if (result == Z_MEM_ERROR) {
      outOfMemory_ = true;
      return false;
    }
    if (result == Z_NEED_DICT) return refuse(fill(kImageDataBroken, {"it asks for a preset dictionary"}));
    if (result == Z_STREAM_END) {
      if (inflated_ < expected_) return refuse(fill(kShortImageData, {}));
      streamEnded_ = true;
      inflateEnd(&zlib_);
      inflating_ = false;
    } else if (result != Z_OK) {
      return refuse(fill(kImageDataBroken, {zlib_.msg ? zlib_.msg : "zlib refuses it"}));
    }
  }
  return true;
}

}  // namespace hollow::picture
