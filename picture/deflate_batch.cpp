#include "deflate_batch.h"

#include <new>
#include <stdexcept>

namespace hollow::picture {

namespace {

// As libpng compresses filtered rows: the default level, and the strategy
// made for filtered data (more literals, fewer short matches).
constexpr int kLevel = 6, kStrategy = Z_FILTERED, kMemoryLevel = 8;
// Negative: raw deflate, with neither header nor check value.
constexpr int kRawWindowBits = -15;
// What a sync flush adds: an empty stored block, and the bits before it.
constexpr size_t kFlushBytes = 6;

}  // namespace

BatchDeflater::BatchDeflater() {
  if (deflateInit2(&stream_, kLevel, Z_DEFLATED, kRawWindowBits, kMemoryLevel, kStrategy) != Z_OK)
    throw std::bad_alloc();
}

BatchDeflater::~BatchDeflater() { deflateEnd(&stream_); }

// zlib's bound for any of its settings (no stream given), and the flush.
size_t BatchDeflater::bound(size_t bytes) { return deflateBound(nullptr, bytes) + kFlushBytes; }

size_t BatchDeflater::compress(const unsigned char* dictionary, size_t dictionaryBytes, const unsigned char* data,
                               size_t bytes, bool last, unsigned char* out) {
  const size_t room = bound(bytes);
  // Known good arguments and room for everything: zlib fails at none of these.
  deflateReset(&stream_);
  if (dictionaryBytes > 0) deflateSetDictionary(&stream_, dictionary, static_cast<uInt>(dictionaryBytes));
  stream_.next_in = const_cast<unsigned char*>(data);
  stream_.avail_in = static_cast<uInt>(bytes);
  stream_.next_out = out;
  stream_.avail_out = static_cast<uInt>(room);
  const int result = deflate(&stream_, last ? Z_FINISH : Z_SYNC_FLUSH);
  if (result != (last ? Z_STREAM_END : Z_OK) || stream_.avail_in != 0 || (!last && stream_.avail_out == 0))
    throw std::logic_error("deflate stopped short of its batch");
  return room - stream_.avail_out;
}

}  // namespace hollow::picture
