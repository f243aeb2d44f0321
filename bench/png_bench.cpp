// build/bench/hollow-png-bench: PNG files for bench/stitch.
//
//   hollow-png-bench write [--runs N] [--threads "0 1 15"] [--batch BYTES] PICTURE.png SCRATCH.png
// The PNG writer alone: a picture's pixels, read from a PNG once, are written
// again, each run timed: by libpng's own row writer at its defaults (as the
// still and the stitcher wrote before picture/png_output wrote in batches)
// and by picture/png_output on the worker threads asked for (0: all on the
// writing thread). Prints a line a writer: its least and median seconds of
// the runs, the raw pixels' MB a second at the least, and the file's bytes;
// the files written on any number of threads are compared too. --batch sets
// the writer's batch size (PngOutput::kBatchBytes by default).
//
//   hollow-png-bench same A.png B.png
// Whether two PNGs hold the same samples (read by libpng a row at a time):
// exit 0 and "same samples", or exit 1 and the first row that differs.
#include <png.h>
#include <sys/resource.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "output_file.h"
#include "png_image.h"
#include "png_output.h"
#include "worker_threads.h"

namespace {

using hollow::picture::OutputFile;
using hollow::picture::PngOutput;
using hollow::picture::PngText;
using hollow::picture::WorkerThreads;

struct Picture {
  int width = 0, height = 0, depth = 0;
  // The samples as read, in the machine's order at 16 bits; at 8 bits packed
  // a byte each at the start: native rows, as the writers take them.
  std::vector<std::uint16_t> samples;
  PngText text;
  size_t rowBytes() const { return static_cast<size_t>(width) * 3 * (depth / 8); }
  size_t bytes() const { return rowBytes() * height; }
  const unsigned char* row(int y) const {
    return reinterpret_cast<const unsigned char*>(samples.data()) + rowBytes() * y;
  }
};

// The tests' reader; an 8-bit picture's samples packed where they are, so
// that it takes no second copy.
Picture readPicture(const char* path) {
  hollow::test::PngFile file = hollow::test::readPngFile(path);
  Picture p;
  p.width = file.width;
  p.height = file.height;
  p.depth = file.depth;
  p.samples = std::move(file.rgb);
  if (p.depth == 8) {
    // Byte i goes where sample i/2 was, which is read by then.
    unsigned char* bytes = reinterpret_cast<unsigned char*>(p.samples.data());
    for (size_t i = 0; i < p.samples.size(); ++i) bytes[i] = static_cast<unsigned char>(p.samples[i]);
  }
  for (const auto& [key, text] : file.text) p.text.emplace_back(key, text);
  return p;
}

// libpng's own writer at its defaults, row by row.
void writeWithLibpng(const Picture& p, const char* path) {
  // Made before libpng's jump point, which no C++ object may come after.
  std::vector<png_text> chunks(p.text.size());
  for (size_t i = 0; i < p.text.size(); ++i) {
    chunks[i].compression = PNG_TEXT_COMPRESSION_NONE;
    chunks[i].key = const_cast<char*>(p.text[i].first.c_str());
    chunks[i].text = const_cast<char*>(p.text[i].second.c_str());
  }
  FILE* file = std::fopen(path, "wb");
  if (!file) throw std::runtime_error(std::string("cannot write ") + path + ": " + std::strerror(errno));
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    std::fclose(file);
    throw std::runtime_error(std::string("cannot write ") + path);
  }
  png_init_io(png, file);
  png_set_IHDR(png, info, p.width, p.height, p.depth, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_set_sRGB(png, info, PNG_sRGB_INTENT_PERCEPTUAL);
  png_set_text(png, info, chunks.data(), static_cast<int>(chunks.size()));
  png_write_info(png, info);
  if (p.depth == 16) png_set_swap(png);
  for (int y = 0; y < p.height; ++y) png_write_row(png, p.row(y));
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  std::fclose(file);
}

void writeWithBatches(const Picture& p, const char* path, int threads, size_t batchBytes) {
  WorkerThreads workers(threads);
  OutputFile output(path);
  PngOutput png(output, p.width, p.height, p.depth, p.text, workers, batchBytes);
  for (int y = 0; y < p.height; ++y) png.writeRow(p.row(y));
  png.finish();
}

std::string slurp(const char* path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The process's CPU time so far, every thread's.
double cpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

template <typename Write>
void timed(const char* label, const Picture& p, int runs, const char* scratch, Write write) {
  std::vector<double> seconds, cpu;
  for (int r = 0; r < runs; ++r) {
    const auto start = std::chrono::steady_clock::now();
    const double cpuStart = cpuSeconds();
    write();
    seconds.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    cpu.push_back(cpuSeconds() - cpuStart);
  }
  std::sort(seconds.begin(), seconds.end());
  std::sort(cpu.begin(), cpu.end());
  const double megabytes = static_cast<double>(p.bytes()) / 1e6;
  std::printf("%-24s %8.3f s least  %8.3f s median  %8.1f MB/s  %8.3f s CPU least  %10zu bytes\n", label,
              seconds.front(), seconds[seconds.size() / 2], megabytes / seconds.front(), cpu.front(),
              slurp(scratch).size());
  std::fflush(stdout);
}

// Row by row through libpng, for pictures larger than memory should hold.
class RowReader {
 public:
  explicit RowReader(const char* path) : file_(std::fopen(path, "rb")) {
    if (!file_) throw std::runtime_error(std::string("cannot open ") + path);
    png_ = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    info_ = png_create_info_struct(png_);
    if (setjmp(png_jmpbuf(png_))) throw std::runtime_error(std::string("cannot read ") + path);
    png_init_io(png_, file_);
    png_read_info(png_, info_);
    width = png_get_image_width(png_, info_);
    height = png_get_image_height(png_, info_);
    depth = png_get_bit_depth(png_, info_);
    row.resize(png_get_rowbytes(png_, info_));
  }
  ~RowReader() {
    png_destroy_read_struct(&png_, &info_, nullptr);
    std::fclose(file_);
  }
  void next() {
    if (setjmp(png_jmpbuf(png_))) throw std::runtime_error("cannot read a row");
    png_read_row(png_, row.data(), nullptr);
  }
  png_uint_32 width = 0, height = 0;
  int depth = 0;
  std::vector<unsigned char> row;

 private:
  FILE* file_;
  png_structp png_ = nullptr;
  png_infop info_ = nullptr;
};

// Both modes' usage on stderr; exit 2.
int usage() {
  std::fputs(
      "usage: hollow-png-bench write [--runs N] [--threads \"0 1 15\"] [--batch BYTES] PICTURE.png SCRATCH.png\n"
      "       hollow-png-bench same A.png B.png\n",
      stderr);
  return 2;
}

int same(const char* a, const char* b) {
  RowReader first(a), second(b);
  if (first.width != second.width || first.height != second.height || first.depth != second.depth) {
    std::printf("%s and %s are of different sizes or depths\n", a, b);
    return 1;
  }
  for (png_uint_32 y = 0; y < first.height; ++y) {
    first.next();
    second.next();
    if (first.row != second.row) {
      std::printf("row %u differs\n", y);
      return 1;
    }
  }
  std::printf("same samples\n");
  return 0;
}

int write(int argc, char** argv) {
  int runs = 3;
  size_t batchBytes = PngOutput::kBatchBytes;
  std::string threadList = std::to_string(WorkerThreads::processors(PngOutput::kMostThreads));
  int at = 0;
  for (; at + 1 < argc && argv[at][0] == '-'; at += 2) {
    if (std::strcmp(argv[at], "--runs") == 0) runs = std::atoi(argv[at + 1]);
    else if (std::strcmp(argv[at], "--threads") == 0) threadList = argv[at + 1];
    else if (std::strcmp(argv[at], "--batch") == 0) batchBytes = std::strtoul(argv[at + 1], nullptr, 10);
    else break;
  }
  if (argc - at != 2 || runs < 1) return usage();
  const Picture p = readPicture(argv[at]);
  const char* scratch = argv[at + 1];
  std::printf("%dx%d, %d bits: %.1f MB of raw pixels\n", p.width, p.height, p.depth, p.bytes() / 1e6);
  timed("libpng, one thread", p, runs, scratch, [&] { writeWithLibpng(p, scratch); });
  std::string first;
  std::istringstream threads(threadList);
  for (int n; threads >> n;) {
    const std::string label = "batches, " + std::to_string(n) + (n == 1 ? " thread" : " threads");
    timed(label.c_str(), p, runs, scratch, [&] { writeWithBatches(p, scratch, n, batchBytes); });
    const std::string bytes = slurp(scratch);
    if (first.empty()) first = bytes;
    else if (bytes != first) std::printf("  the file on %d threads DIFFERS\n", n);
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "";
  try {
    if (mode == "write") return write(argc - 2, argv + 2);
    if (mode == "same" && argc == 4) return same(argv[2], argv[3]);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "hollow-png-bench: %s\n", e.what());
    return 1;
  }
  return usage();
}
