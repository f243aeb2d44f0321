// A PNG written row by row as the picture is finished: RGB, 8 or 16 bits a
// channel, marked as sRGB, with text chunks; the still's and the stitcher's
// one writer. A write the system refuses ends with its reason ("No space
// left on device"), not libpng's.
//
// The rows are filtered and compressed a batch at a time on worker threads
// while the next rows come (png_filter.h, deflate_batch.h), each batch
// primed with the 32 KiB of image data before it, and written in order as
// image data chunks, one a batch. What a batch holds depends only on the
// picture's width, so the file is the same byte for byte whatever the
// number of threads and however the rows are handed over: a picture joined
// from parts is the file one run of the still writes. Memory is a few
// batches a thread, whatever the picture's height.
#pragma once

#include <png.h>
#include <zlib.h>

#include <cstdio>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "deflate_batch.h"
#include "output_file.h"
#include "png_channel.h"
#include "worker_threads.h"

namespace hollow::picture {

using PngText = std::vector<std::pair<std::string, std::string>>;

class PngOutput {
 public:
  // The image data a batch holds: whole rows, as many as make about this
  // many bytes, one at least.
  static constexpr size_t kBatchBytes = 128 * 1024;
  // The most threads a writer keeps busy.
  static constexpr int kMostThreads = 32;
  // The threads a writer's pool is given: one for each processor this
  // process may run on, at most kMostThreads.
  static int threadsToUse();

  // Writes the header and the text chunks to `output`'s stream; the rows are
  // compressed on `threads`. `batchBytes` is for the tests, which split the
  // image data in awkward places.
  PngOutput(OutputFile& output, int width, int height, int depth, const PngText& text, WorkerThreads& threads,
            size_t batchBytes = kBatchBytes);
  // Takes back or waits for the batches still being compressed.
  ~PngOutput();
  PngOutput(const PngOutput&) = delete;
  PngOutput& operator=(const PngOutput&) = delete;

  // The next row from the top: width x 3 bytes at 8 bits, width x 3 uint16_t at 16.
  void writeRow(const void* row);

  // Once every row is written: ends the PNG and puts the file in place.
  void finish();

  // The most address space a writer of such a picture takes on `threads`
  // threads (its batches and the threads' stacks), for a command that fits
  // itself to a limit.
  static long long addressSpace(int width, int height, int depth, int threads);

 private:
  // How a picture's rows fall into batches.
  struct Layout {
    Layout(int width, int height, int depth, size_t batchBytes);
    size_t rowBytes, lineBytes;  // a row's samples; with its filter byte
    size_t pixelBytes;
    int height;
    int batchRows;       // rows a batch
    int dictionaryRows;  // rows before a batch that hold the 32 KiB it is primed with
    int batches() const { return (height + batchRows - 1) / batchRows; }
    // The rows held before a batch's first row `first`: those its
    // dictionary is filtered from, and the one above them.
    int aboveRows(int first) const;
  };
  struct Batch;
  struct Scratch;
  static int batchesAtOnce(const Layout& layout, int threads);

  Batch& freeBatch();
  void submit();
  void compress(Batch& batch);
  // What a job filters and compresses with: one for each job that runs at once.
  std::unique_ptr<Scratch> takeScratch();
  void giveBack(std::unique_ptr<Scratch> scratch);
  // Writes the batches at the front that are compressed; writeOldest waits
  // for the first.
  void writeFinished();
  void writeOldest();
  void writeBatch(Batch& batch);
  [[noreturn]] void fail();

  // libpng's two records, freed however construction ends.
  struct Handles {
    png_structp png = nullptr;
    png_infop info = nullptr;
    ~Handles() { png_destroy_write_struct(&png, &info); }
  };
  OutputFile& output_;
  PngChannel channel_;
  Handles handles_;
  WorkerThreads& threads_;
  const Layout layout_;
  const bool wide_;  // 16 bits a sample
  std::vector<unsigned char> zeros_;  // the row above the first
  std::vector<std::unique_ptr<Batch>> batches_;
  std::vector<Batch*> free_;
  std::deque<Batch*> compressing_;  // in the image data's order
  std::mutex scratchLock_;
  std::vector<std::unique_ptr<Scratch>> scratch_;
  size_t scratchKept_ = 0;  // as many as are made at the start: the most scratch_ holds
  Batch* filling_ = nullptr;
  int rowsGiven_ = 0;
  uLong adler_;  // the check value of the image data written so far
};

}  // namespace hollow::picture
