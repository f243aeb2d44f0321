#include "deflate_batch.h"

#include <new>
#include <stdexcept>

namespace hollow::picture {

namespace {

// The default level, 6, with its searches shortened (its own good, lazy,
// nice and chain lengths are 8, 16, 128 and 128): a chain of 96 earlier
// places at most, a quarter of it once a match of 4 is found, and every
// match weighed against the one at the next place. On the picture's
// filtered rows that takes about a third less time than level 6 as libpng
// sets it (with the strategy for filtered data), for a stream from 2 %
// smaller to half a per cent larger, as measured at 1920x1080, 7680x4320 and
// 32768x8192 (docs/performance.md).
constexpr int kLevel = 6, kMemoryLevel = 8;
constexpr int kGoodLength = 4, kLazyMatch = 258, kNiceLength = 128, kLongestChain = 96;
// Negative: raw deflate, with neither header nor check value.
constexpr int kRawWindowBits = -15;
// What a sync flush adds: an empty stored block, and the bits before it.
constexpr size_t kFlushBytes = 6;

}  // namespace

BatchDeflater::BatchDeflater() {
  if (deflateInit2(&stream_, kLevel, Z_DEFLATED, kRawWindowBits, kMemoryLevel, Z_DEFAULT_STRATEGY) != Z_OK)
    throw std::bad_alloc();
}

BatchDeflater::~BatchDeflater() { deflateEnd(&stream_); }

// zlib's bound for any of its settings (no stream given), and the flush.
size_t BatchDeflater::bound(size_t bytes) { return deflateBound(nullptr, bytes) + kFlushBytes; }

size_t BatchDeflater::compress(const unsigned char* dictionary, size_t dictionaryBytes, const unsigned char* data,
                               size_t bytes, bool last, unsigned char* out) {
  const size_t room = bound(bytes);
  // Known good arguments and room for everything: zlib fails at none of these.
  // A reset takes the level's searches back: set them again each time.
  deflateReset(&stream_);
  deflateTune(&stream_, kGoodLength, kLazyMatch, kNiceLength, kLongestChain);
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
