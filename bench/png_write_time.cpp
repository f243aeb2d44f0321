// build/bench/hollow-png-write-time: the PNG writer alone. A picture's pixels,
// read from a PNG once, are written again, each run timed: by libpng's own
// row writer at its defaults (as the still and the stitcher wrote before
// picture/png_output wrote in batches) and by picture/png_output on the
// threads asked for. Prints a line a writer: its least and median seconds
// of the runs, the raw pixels' MB a second at the least, and the file's
// bytes. The bytes written on any number of threads are compared too.
//
//   hollow-png-write-time [--runs N] [--threads "1 2 15"] PICTURE.png SCRATCH.png
#include <png.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "output_file.h"
#include "png_output.h"
#include "worker_threads.h"

namespace {

using hollow::picture::OutputFile;
using hollow::picture::PngOutput;
using hollow::picture::PngText;
using hollow::picture::WorkerThreads;

struct Picture {
  int width = 0, height = 0, depth = 0;
  std::vector<unsigned char> rows;  // native samples, as the writers take them
  PngText text;
  size_t rowBytes() const { return static_cast<size_t>(width) * 3 * (depth / 8); }
};

Picture readPicture(const char* path) {
  FILE* file = std::fopen(path, "rb");
  if (!file) throw std::runtime_error(std::string("cannot open ") + path);
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  if (setjmp(png_jmpbuf(png))) throw std::runtime_error(std::string("cannot read ") + path);
  png_init_io(png, file);
  png_read_info(png, info);
  Picture p;
  p.width = static_cast<int>(png_get_image_width(png, info));
  p.height = static_cast<int>(png_get_image_height(png, info));
  p.depth = png_get_bit_depth(png, info);
  if (p.depth == 16) png_set_swap(png);
  png_textp text = nullptr;
  const int count = png_get_text(png, info, &text, nullptr);
  for (int i = 0; i < count; ++i) p.text.emplace_back(text[i].key, text[i].text);
  p.rows.resize(p.rowBytes() * p.height);
  for (int y = 0; y < p.height; ++y) png_read_row(png, &p.rows[p.rowBytes() * y], nullptr);
  png_destroy_read_struct(&png, &info, nullptr);
  std::fclose(file);
  return p;
}

// libpng's own writer at its defaults, row by row.
void writeWithLibpng(const Picture& p, const char* path) {
  FILE* file = std::fopen(path, "wb");
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  if (setjmp(png_jmpbuf(png))) throw std::runtime_error(std::string("cannot write ") + path);
  png_init_io(png, file);
  png_set_IHDR(png, info, p.width, p.height, p.depth, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_set_sRGB(png, info, PNG_sRGB_INTENT_PERCEPTUAL);
  std::vector<png_text> chunks(p.text.size());
  for (size_t i = 0; i < p.text.size(); ++i) {
    chunks[i].compression = PNG_TEXT_COMPRESSION_NONE;
    chunks[i].key = const_cast<char*>(p.text[i].first.c_str());
    chunks[i].text = const_cast<char*>(p.text[i].second.c_str());
  }
  png_set_text(png, info, chunks.data(), static_cast<int>(chunks.size()));
  png_write_info(png, info);
  if (p.depth == 16) png_set_swap(png);
  for (int y = 0; y < p.height; ++y) png_write_row(png, &p.rows[p.rowBytes() * y]);
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  std::fclose(file);
}

void writeWithBatches(const Picture& p, const char* path, int threads) {
  WorkerThreads workers(threads);
  OutputFile output(path);
  PngOutput png(output, p.width, p.height, p.depth, p.text, workers);
  for (int y = 0; y < p.height; ++y) png.writeRow(&p.rows[p.rowBytes() * y]);
  png.finish();
}

std::string slurp(const char* path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

template <typename Write>
void timed(const char* label, const Picture& p, int runs, const char* scratch, Write write) {
  std::vector<double> seconds;
  for (int r = 0; r < runs; ++r) {
    const auto start = std::chrono::steady_clock::now();
    write();
    seconds.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  std::sort(seconds.begin(), seconds.end());
  const double megabytes = static_cast<double>(p.rows.size()) / 1e6;
  std::printf("%-24s %8.3f s least  %8.3f s median  %8.1f MB/s  %10zu bytes\n", label, seconds.front(),
              seconds[seconds.size() / 2], megabytes / seconds.front(), slurp(scratch).size());
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  int runs = 3;
  std::string threadList = std::to_string(WorkerThreads::processors(PngOutput::kMostThreads));
  int at = 1;
  for (; at + 1 < argc && argv[at][0] == '-'; at += 2) {
    if (std::strcmp(argv[at], "--runs") == 0) runs = std::atoi(argv[at + 1]);
    else if (std::strcmp(argv[at], "--threads") == 0) threadList = argv[at + 1];
    else break;
  }
  if (argc - at != 2 || runs < 1) {
    std::fprintf(stderr, "usage: hollow-png-write-time [--runs N] [--threads \"1 2 15\"] PICTURE.png SCRATCH.png\n");
    return 2;
  }
  try {
    const Picture p = readPicture(argv[at]);
    const char* scratch = argv[at + 1];
    std::printf("%dx%d, %d bits: %.1f MB of raw pixels\n", p.width, p.height, p.depth, p.rows.size() / 1e6);
    timed("libpng, one thread", p, runs, scratch, [&] { writeWithLibpng(p, scratch); });
    std::string first;
    std::istringstream threads(threadList);
    for (int n; threads >> n;) {
      const std::string label = "batches, " + std::to_string(n) + (n == 1 ? " thread" : " threads");
      timed(label.c_str(), p, runs, scratch, [&] { writeWithBatches(p, scratch, n); });
      const std::string bytes = slurp(scratch);
      if (first.empty()) first = bytes;
      else if (bytes != first) std::printf("  the file on %d threads DIFFERS\n", n);
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "hollow-png-write-time: %s\n", e.what());
    return 1;
  }
  return 0;
}
