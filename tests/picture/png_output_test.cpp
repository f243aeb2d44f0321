// The PNG writer on its own: rows handed over one by one, the file read back
// by libpng and, independently, by png_stream.py (Python's zlib and PNG's
// filters undone by hand), at batch sizes that split the image data in
// awkward places, on no threads, one and many, from a picture of one pixel
// to the largest row there is; the file the same byte for byte whatever the
// threads; a write the system refuses said with its reason. Beside it, the
// filter each row gets, worked by hand, and the worker threads' own rules.
#include <gtest/gtest.h>
#include <png.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "errors.h"
#include "output_file.h"
#include "png_filter.h"
#include "png_image.h"
#include "png_output.h"
#include "still_run.h"
#include "worker_threads.h"

namespace {

namespace fs = std::filesystem;
using hollow::picture::filterRow;
using hollow::picture::OutputFile;
using hollow::picture::PngOutput;
using hollow::picture::PngText;
using hollow::picture::WorkerThreads;
using hollow::test::slurp;

// A picture's samples, row by row, 0 to 255 or 0 to 65535.
struct Picture {
  int width = 0, height = 0, depth = 8;
  std::vector<std::uint16_t> samples;
  std::uint16_t at(int x, int y, int c) const { return samples[(static_cast<size_t>(y) * width + x) * 3 + c]; }
  // The samples as PNG stores them: bytes, 16-bit ones big-endian.
  std::string stored() const {
    std::string bytes;
    for (std::uint16_t s : samples) {
      if (depth == 16) bytes += static_cast<char>(s >> 8);
      bytes += static_cast<char>(s & 0xff);
    }
    return bytes;
  }
};

// Samples that give each filter rows where it does best: stretches of
// smooth slopes (Sub, Paeth), runs of rows like the one above (Up), edges
// and noise (None, Average).
Picture madePicture(int width, int height, int depth) {
  Picture p{width, height, depth, {}};
  p.samples.reserve(static_cast<size_t>(width) * height * 3);
  std::uint32_t noise = 12345;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      for (int c = 0; c < 3; ++c) {
        noise = noise * 1103515245u + 12345u;
        std::uint32_t value = 0;
        switch ((y / 4) % 4) {
          case 0: value = static_cast<std::uint32_t>(x * (3 + c) + y * 2); break;
          case 1: value = static_cast<std::uint32_t>(x * 5 + c * 40 + (y / 4) * 7); break;  // as the row above
          case 2: value = (noise >> 16) & 0xff; break;
          default: value = static_cast<std::uint32_t>((x / 9) * 60 + (y % 3) * 20 + c * 11 + (noise >> 29)); break;
        }
        p.samples.push_back(static_cast<std::uint16_t>(depth == 16 ? (value * 257 + (noise >> 24)) & 0xffff
                                                                   : value & 0xff));
      }
  return p;
}

// The reference picture's pixels: the real picture's content.
Picture referencePicture() {
  const hollow::test::PngFile file = hollow::test::readPngFile(HOLLOW_REFERENCE_PICTURE);
  return {file.width, file.height, file.depth, file.rgb};
}

const PngText kText = {{"Software", "png_output_test"}, {"Comment", "rows as given"}};

// Writes `p` at `path` on `threads` worker threads, a row at a time.
void write(const Picture& p, const fs::path& path, int threads, size_t batchBytes) {
  WorkerThreads workers(threads);
  OutputFile output(path.string());
  PngOutput png(output, p.width, p.height, p.depth, kText, workers, batchBytes);
  std::vector<std::uint8_t> row8(3 * static_cast<size_t>(p.width));
  std::vector<std::uint16_t> row16(3 * static_cast<size_t>(p.width));
  for (int y = 0; y < p.height; ++y) {
    for (int i = 0; i < 3 * p.width; ++i) {
      row8[i] = static_cast<std::uint8_t>(p.samples[static_cast<size_t>(y) * 3 * p.width + i]);
      row16[i] = p.samples[static_cast<size_t>(y) * 3 * p.width + i];
    }
    png.writeRow(p.depth == 8 ? static_cast<const void*>(row8.data()) : row16.data());
  }
  png.finish();
}

// What png_stream.py read: the samples as stored, and its report.
struct StreamReading {
  int exitCode = -1;
  std::string report, samples;
};

StreamReading readStream(const fs::path& png, const fs::path& out) {
  const std::string command = "python3 '" HOLLOW_PNG_STREAM "' '" + png.string() + "' '" + out.string() + "' 2>&1";
  StreamReading reading;
  FILE* pipe = popen(command.c_str(), "r");
  char buffer[256];
  for (size_t got; (got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) reading.report.append(buffer, got);
  const int status = pclose(pipe);
  reading.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  reading.samples = slurp(out);
  return reading;
}

// A fresh folder for each test (dir_).
using PngOutputTest = hollow::test::StillFolder;

// The rows come back as given, read by libpng and by png_stream.py, with the
// header's chunks; on no worker thread (all on the writing one), one and
// seven, the very same bytes.
TEST_F(PngOutputTest, RowsComeBackAsGivenWhateverTheThreadsAndBatches) {
  constexpr size_t kAll = PngOutput::kBatchBytes;
  struct Row {
    Picture picture;
    size_t batchBytes;
    const char* what;
  };
  const Row rows[] = {
      {madePicture(1, 1, 8), kAll, "one pixel"},
      {madePicture(1, 1, 16), kAll, "one pixel at 16 bits"},
      {madePicture(1, 700, 8), 1, "a column, a row a batch: each batch is primed with the 699 bytes before it"},
      {madePicture(4, 3000, 8), 1,
       "rows of 13 bytes, a row a batch: a batch's 32 KiB come from the 2,521 batches before it"},
      {madePicture(4, 3000, 8), 100, "7 rows a batch, the last of the 429 batches 4 rows"},
      {madePicture(333, 77, 16), 5000, "2 rows a batch at 16 bits, 16 rows of 32 KiB"},
      {madePicture(3000, 60, 8), kAll, "29 rows a batch, the last short; 4 rows of 32 KiB"},
      {madePicture(65535, 3, 16), kAll,
       "the largest row PNG's widest picture has here (393,210 bytes): a row a batch, each primed with the "
       "end of the row before"},
      {referencePicture(), kAll, "the picture itself, 192x108"},
  };
  for (const Row& row : rows) {
    const Picture& p = row.picture;
    std::string first;
    for (int threads : {0, 1, 7}) {
      const std::string named = std::string(row.what) + ", " + std::to_string(threads) + " threads";
      const fs::path path = dir_ / ("picture-" + std::to_string(threads) + ".png");
      write(p, path, threads, row.batchBytes);
      const std::string bytes = slurp(path);
      if (first.empty()) first = bytes;
      else EXPECT_TRUE(bytes == first) << named << ": not the bytes written on no thread";
      const hollow::test::PngFile read = hollow::test::readPngFile(path.string());
      ASSERT_EQ(read.width, p.width) << named;
      ASSERT_EQ(read.height, p.height) << named;
      ASSERT_EQ(read.depth, p.depth) << named;
      EXPECT_TRUE(read.rgb == p.samples) << named << ": libpng reads other samples";
      EXPECT_TRUE(read.srgb) << named;
      EXPECT_EQ(read.text.at("Software"), "png_output_test") << named;
      EXPECT_EQ(read.text.at("Comment"), "rows as given") << named;
    }
    const StreamReading stream = readStream(dir_ / "picture-0.png", dir_ / "samples");
    ASSERT_EQ(stream.exitCode, 0) << row.what << ": " << stream.report;
    EXPECT_TRUE(stream.samples == p.stored()) << row.what << ": png_stream.py reads other samples";
  }
}

// The made picture uses every filter, each undone by png_stream.py; the
// image data is one chunk a batch: 64 rows of 121 bytes, 16 rows a batch.
TEST_F(PngOutputTest, EveryFilterIsUsedAndEachBatchIsAChunk) {
  write(madePicture(40, 64, 8), dir_ / "picture.png", 3, 16 * 121);
  const StreamReading stream = readStream(dir_ / "picture.png", dir_ / "samples");
  ASSERT_EQ(stream.exitCode, 0) << stream.report;
  int counts[5] = {}, chunks = 0;
  ASSERT_EQ(std::sscanf(stream.report.c_str(), "filters %d %d %d %d %d\nchunks %d", &counts[0], &counts[1],
                        &counts[2], &counts[3], &counts[4], &chunks),
            6)
      << stream.report;
  EXPECT_EQ(chunks, 4) << stream.report;
  for (int type = 0; type < 5; ++type) EXPECT_GT(counts[type], 0) << "filter " << type << ": " << stream.report;
}

// On the picture's own content the file is no more than 1 % larger than
// libpng's own writer makes it, at its defaults.
TEST_F(PngOutputTest, ThePictureCompressesAsWellAsLibpngCompressesIt) {
  const Picture p = referencePicture();
  write(p, dir_ / "batches.png", 2, PngOutput::kBatchBytes);
  hollow::test::RgbImage image{p.width, p.height, {}};
  for (std::uint16_t s : p.samples) image.rgb.push_back(static_cast<unsigned char>(s));
  hollow::test::writePng((dir_ / "libpng.png").string(), image);
  const double batches = static_cast<double>(fs::file_size(dir_ / "batches.png"));
  const double libpng = static_cast<double>(fs::file_size(dir_ / "libpng.png"));
  EXPECT_LE(batches, libpng * 1.01) << batches << " bytes against libpng's " << libpng;
  std::printf("the reference picture: %.0f bytes, libpng %.0f\n", batches, libpng);
}

// A write the system refuses (a full device) ends with its reason, whichever
// row or batch meets it, with batches still being compressed on the
// threads; so does misuse, in words.
TEST_F(PngOutputTest, AWriteThatFailsSaysWhy) {
  const Picture p = madePicture(2000, 300, 8);
  for (int threads : {0, 7}) {
    std::string said;
    try {
      write(p, "/dev/full", threads, PngOutput::kBatchBytes);
    } catch (const hollow::command::Failure& e) {
      said = e.what();
    }
    EXPECT_EQ(said, "cannot write '/dev/full': No space left on device") << threads << " threads";
  }
  WorkerThreads workers(2);
  OutputFile output((dir_ / "short.png").string());
  PngOutput png(output, 4, 2, 8, kText, workers);
  const unsigned char row[12] = {};
  png.writeRow(row);
  EXPECT_THROW(png.finish(), std::logic_error) << "a row is missing";
  png.writeRow(row);
  EXPECT_THROW(png.writeRow(row), std::logic_error) << "a row too many";
}

// A row of two pixels of three channels, all channels alike: the filter
// whose bytes, read as signed, sum to the least wins, the earlier of equals,
// as worked by hand (a = left, b = above, c = above left).
TEST(PngFilter, TheFilterWithTheLeastSumWins) {
  struct Row {
    unsigned char above[2], row[2];
    unsigned char filter, out[2];
    const char* sums;  // a channel's: None, Sub, Up, Average, Paeth
  };
  const Row rows[] = {
      {{0, 0}, {0, 0}, 0, {0, 0}, "0 0 0 0 0: all equal, the first"},
      {{5, 5}, {1, 255}, 0, {1, 255}, "1+1, 1+2, 4+6, 1+4, 4+2"},
      {{0, 0}, {10, 10}, 1, {10, 0}, "20, 10, 20, 15, 10: Sub before Paeth"},
      {{200, 100}, {200, 100}, 2, {0, 0}, "56+100, 56+100, 0, 100+50, 0+0: Up before Paeth"},
      {{0, 100}, {50, 75}, 3, {50, 0}, "125, 75, 75, 50, 75"},
      {{50, 0}, {100, 50}, 4, {50, 0}, "150, 150, 100, 75, 50: c is the guess, 50"},
  };
  for (const Row& r : rows) {
    unsigned char row[6], above[6], out[7];
    for (int i = 0; i < 6; ++i) {
      row[i] = r.row[i / 3];
      above[i] = r.above[i / 3];
    }
    filterRow(row, above, 6, 3, out);
    EXPECT_EQ(out[0], r.filter) << r.sums;
    for (int i = 0; i < 6; ++i) EXPECT_EQ(out[1 + i], r.out[i / 3]) << r.sums << ", byte " << i;
  }
  // At 16 bits the pixel to the left is six bytes back: Sub leaves the
  // second pixel's bytes 0.
  const unsigned char wide[12] = {0x12, 0x34, 0x56, 0x78, 0x9a, 0xbc, 0x12, 0x34, 0x56, 0x78, 0x9a, 0xbc};
  const unsigned char zeros[12] = {};
  unsigned char out[13];
  filterRow(wide, zeros, 12, 6, out);
  EXPECT_EQ(out[0], 1);
  for (int i = 6; i < 12; ++i) EXPECT_EQ(out[1 + i], 0) << "byte " << i;
}

// The worker threads: a job's exception comes back to its waiter; with no
// thread, jobs are done by the one that waits; a job not begun is taken back.
TEST(WorkerThreadsTest, JobsEndOnceAndSayWhatTheyThrew) {
  for (int most : {0, 1, 4}) {
    WorkerThreads threads(most);
    std::atomic<int> done{0};
    WorkerThreads::Job jobs[6];
    for (int i = 0; i < 6; ++i)
      threads.start(jobs[i], [&done, i] {
        if (i == 3) throw std::runtime_error("job 3 failed");
        ++done;
      });
    for (int i = 0; i < 6; ++i) {
      if (i == 3) EXPECT_THROW(threads.wait(jobs[i]), std::runtime_error);
      else threads.wait(jobs[i]);
    }
    EXPECT_EQ(done, 5) << most << " threads";
    EXPECT_LE(threads.made(), most);
    WorkerThreads::Job later;
    bool ran = false;
    threads.start(later, [&ran] { ran = true; });
    threads.settle(later);
    if (most == 0) EXPECT_FALSE(ran) << "with no thread, a job taken back never runs";
  }
  EXPECT_GE(WorkerThreads::processors(64), 1);
  EXPECT_EQ(WorkerThreads::processors(1), 1);
}

// A wait that nothing would end (a job never started, or one already waited
// for or taken back) is refused at once rather than sleeping for ever.
TEST(WorkerThreadsTest, AWaitForNoJobIsRefused) {
  for (int most : {0, 2}) {
    WorkerThreads threads(most);
    WorkerThreads::Job never, waited, settled;
    EXPECT_THROW(threads.wait(never), std::logic_error) << most << " threads: never started";
    threads.start(waited, [] {});
    threads.wait(waited);
    EXPECT_THROW(threads.wait(waited), std::logic_error) << most << " threads: waited for before";
    threads.start(settled, [] {});
    threads.settle(settled);
    EXPECT_THROW(threads.wait(settled), std::logic_error) << most << " threads: taken back";
    // The pool goes on: a job started again is waited for as before.
    bool ran = false;
    threads.start(waited, [&ran] { ran = true; });
    threads.wait(waited);
    EXPECT_TRUE(ran) << most << " threads";
  }
}

}  // namespace
