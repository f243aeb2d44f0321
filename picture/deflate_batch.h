// One batch of a PNG's image data compressed on its own, as a stretch of the
// one zlib stream the image data is: raw deflate, primed with the 32 KiB of
// the stream before it (as far back as deflate looks), ending on a byte
// boundary (zlib's sync flush, an empty stored block) so that the next
// batch's bytes follow it, or ending the stream's deflate data when it is
// the last. Laid end to end, the batches are the stream that one deflate
// over all of them would write but for those boundaries. The stream's
// header and its check value, the Adler-32 of the whole combined from each
// batch's, are the writer's (png_output.cpp).
#pragma once

#include <zlib.h>

#include <cstddef>

namespace hollow::picture {

// As far back as deflate looks: the dictionary a batch is primed with.
inline constexpr size_t kWindowBytes = 32 * 1024;

// zlib's header for a 32 KiB window at the default level (RFC 1950).
inline constexpr unsigned char kZlibHeader[2] = {0x78, 0x9c};

class BatchDeflater {
 public:
  // Throws std::bad_alloc where zlib finds no memory for its state.
  BatchDeflater();
  ~BatchDeflater();
  BatchDeflater(const BatchDeflater&) = delete;
  BatchDeflater& operator=(const BatchDeflater&) = delete;

  // The most that compress() writes for `bytes` bytes.
  static size_t bound(size_t bytes);

  // Compresses `bytes` bytes at `data`, which follow `dictionaryBytes` (at
  // most kWindowBytes) at `dictionary` in the stream, into `out` (room for
  // bound(bytes)); returns the bytes written. It allocates nothing, and
  // throws std::logic_error only where zlib stops short (which it never
  // does for such arguments).
  size_t compress(const unsigned char* dictionary, size_t dictionaryBytes, const unsigned char* data, size_t bytes,
                  bool last, unsigned char* out);

  // zlib's state: what each deflater takes besides its buffers.
  static constexpr size_t kStateBytes = (size_t{1} << 17) + (size_t{1} << 17) + 8192;

 private:
  z_stream stream_{};
};

}  // namespace hollow::picture
