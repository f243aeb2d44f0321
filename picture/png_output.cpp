#include "png_output.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <stdexcept>

#include "errors.h"
#include "png_filter.h"

namespace hollow::picture {

using command::Failure;

namespace {

// The stream's check value, after its deflate data: Adler-32, big-endian.
constexpr size_t kCheckBytes = 4;

// PNG's 16-bit samples are big-endian; the rows come in the machine's order.
void toBigEndian(unsigned char* bytes, size_t size) {
  for (size_t i = 0; i + 1 < size; i += 2) {
    std::uint16_t sample;
    std::memcpy(&sample, bytes + i, sizeof sample);
    bytes[i] = static_cast<unsigned char>(sample >> 8);
    bytes[i + 1] = static_cast<unsigned char>(sample);
  }
}

}  // namespace

// One batch: its rows as given, with the rows above it that it needs, and
// once compressed its bytes; reused for batch after batch. Its buffers are
// touched only as far as they are used.
struct PngOutput::Batch {
  explicit Batch(const Layout& layout)
      : raw(new unsigned char[rawBytes(layout)]), compressed(new unsigned char[compressedBytes(layout)]) {}
  static size_t rawBytes(const Layout& l) { return (l.dictionaryRows + 1 + static_cast<size_t>(l.batchRows)) * l.rowBytes; }
  static size_t compressedBytes(const Layout& l) {
    return sizeof kZlibHeader + BatchDeflater::bound(l.batchRows * l.lineBytes) + kCheckBytes;
  }

  // (above + rows) rows, the batch's last; the rows above it are copies.
  std::unique_ptr<unsigned char[]> raw;
  std::unique_ptr<unsigned char[]> compressed;
  int first = 0, rows = 0;  // the picture's rows first to first + rows - 1
  int above = 0, dictionaryRows = 0;
  size_t compressedSize = 0;
  uLong adler = 0;  // of the batch's filtered rows alone
  WorkerThreads::Job job;
};

// What a job filters a batch into and compresses it with.
struct PngOutput::Scratch {
  explicit Scratch(const Layout& layout) : filtered(new unsigned char[filteredBytes(layout)]) {}
  static size_t filteredBytes(const Layout& l) {
    return (l.dictionaryRows + static_cast<size_t>(l.batchRows)) * l.lineBytes;
  }
  BatchDeflater deflater;
  // (dictionaryRows + rows) rows, each with its filter byte.
  std::unique_ptr<unsigned char[]> filtered;
};

PngOutput::Layout::Layout(int width, int height, int depth, size_t batchBytes)
    : rowBytes(static_cast<size_t>(width) * 3 * (depth / 8)),
      lineBytes(rowBytes + 1),
      pixelBytes(3 * static_cast<size_t>(depth / 8)),
      height(height),
      batchRows(static_cast<int>(std::clamp<size_t>(batchBytes / lineBytes, 1, height))),
      dictionaryRows(static_cast<int>((kWindowBytes + lineBytes - 1) / lineBytes)) {}

int PngOutput::Layout::aboveRows(int first) const {
  const int dictionary = std::min(dictionaryRows, first);
  return first > dictionary ? dictionary + 1 : dictionary;
}

int PngOutput::batchesAtOnce(const Layout& layout, int threads) {
  // One being filled, one done and waiting for those before it, one for
  // the thread that waits, and two for each thread: the one it works on and
  // the next, so that none runs out of work while a slower batch holds the
  // others back.
  return std::min(layout.batches(), 2 * std::max(threads, 0) + 3);
}

int PngOutput::threadsToUse() { return WorkerThreads::processors(kMostThreads); }

long long PngOutput::addressSpace(int width, int height, int depth, int threads) {
  const Layout layout(width, height, depth, kBatchBytes);
  const long long batch = static_cast<long long>(Batch::rawBytes(layout) + Batch::compressedBytes(layout));
  const long long scratch = static_cast<long long>(Scratch::filteredBytes(layout) + BatchDeflater::kStateBytes);
  // A job at a time on each thread, and one on the thread that waits; no
  // more threads are made than there are batches.
  const int used = std::min(threads, layout.batches());
  return batchesAtOnce(layout, threads) * batch + std::min(threads + 1, layout.batches()) * scratch +
         used * WorkerThreads::threadAddressSpace() + static_cast<long long>(layout.rowBytes);
}

PngOutput::PngOutput(OutputFile& output, int width, int height, int depth, const PngText& text,
                     WorkerThreads& threads, size_t batchBytes)
    : output_(output),
      threads_(threads),
      layout_(width, height, depth, batchBytes),
      wide_(depth == 16),
      zeros_(layout_.rowBytes),
      adler_(adler32(0, nullptr, 0)) {
  // What the jobs compress with, made now for as many as will run at once,
  // so that memory is the same for every picture with as many batches.
  scratchKept_ = std::min(threads.most() + 1, layout_.batches());
  scratch_.reserve(scratchKept_);
  for (size_t i = 0; i < scratchKept_; ++i) scratch_.push_back(std::make_unique<Scratch>(layout_));
  filling_ = &freeBatch();
  channel_.file = output.open();
  png_structp png = handles_.png = createPngWrite(channel_);
  if (!png) throw Failure("libpng cannot start a PNG");
  png_infop info = handles_.info = png_create_info_struct(png);
  if (!info) throw Failure("libpng cannot start a PNG");
  std::vector<png_text> chunks(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    chunks[i].compression = PNG_TEXT_COMPRESSION_NONE;
    chunks[i].key = const_cast<char*>(text[i].first.c_str());
    chunks[i].text = const_cast<char*>(text[i].second.c_str());
  }
  png_text* chunkData = chunks.data();
  const int chunkCount = static_cast<int>(chunks.size());
  const bool written = pngCalls(png, [&] {
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), depth,
                 PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    // The pixels are sRGB-encoded: a viewer applies the sRGB curve.
    png_set_sRGB(png, info, PNG_sRGB_INTENT_PERCEPTUAL);
    png_set_text(png, info, chunkData, chunkCount);
    png_write_info(png, info);
  });
  if (!written) fail();
}

PngOutput::~PngOutput() {
  for (Batch* batch : compressing_) threads_.settle(batch->job);
}

void PngOutput::fail() {
  if (channel_.systemError) output_.fail(channel_.systemError);
  throw Failure("libpng cannot encode " + output_.path() + ": " + channel_.message);
}

PngOutput::Batch& PngOutput::freeBatch() {
  if (free_.empty()) {
    if (static_cast<int>(batches_.size()) < batchesAtOnce(layout_, threads_.most())) {
      batches_.push_back(std::make_unique<Batch>(layout_));
      return *batches_.back();
    }
    writeOldest();
  }
  Batch& batch = *free_.back();
  free_.pop_back();
  return batch;
}

void PngOutput::writeRow(const void* row) {
  if (!filling_) throw std::logic_error("a row past the picture's last");
  Batch& batch = *filling_;
  std::memcpy(&batch.raw[(batch.above + batch.rows) * layout_.rowBytes], row, layout_.rowBytes);
  ++batch.rows;
  ++rowsGiven_;
  if (batch.rows == layout_.batchRows || rowsGiven_ == layout_.height) submit();
}

void PngOutput::submit() {
  Batch& full = *filling_;
  filling_ = nullptr;
  if (rowsGiven_ < layout_.height) {
    // The next batch takes the rows above it from this one now, before this
    // one's job turns them big-endian.
    Batch& next = freeBatch();
    next.first = rowsGiven_;
    next.rows = 0;
    next.above = layout_.aboveRows(next.first);
    next.dictionaryRows = std::min(layout_.dictionaryRows, next.first);
    std::memcpy(next.raw.get(), &full.raw[(full.above + full.rows - next.above) * layout_.rowBytes],
                next.above * layout_.rowBytes);
    filling_ = &next;
  }
  compressing_.push_back(&full);
  threads_.start(full.job, [this, &full] { compress(full); });
  writeFinished();
}

std::unique_ptr<PngOutput::Scratch> PngOutput::takeScratch() {
  {
    std::lock_guard<std::mutex> hold(scratchLock_);
    if (!scratch_.empty()) {
      std::unique_ptr<Scratch> scratch = std::move(scratch_.back());
      scratch_.pop_back();
      return scratch;
    }
  }
  // None left: only a guard. Those made at the start are as many as the
  // jobs that can run at once, one on each thread and one on the thread
  // that waits (fewer threads if the system refused some), so none is short
  // of one; one made here is let go in giveBack.
  return std::make_unique<Scratch>(layout_);
}

void PngOutput::giveBack(std::unique_ptr<Scratch> scratch) {
  std::lock_guard<std::mutex> hold(scratchLock_);
  // Those made at the start are kept; any more are let go.
  if (scratch_.size() < scratchKept_) scratch_.push_back(std::move(scratch));
}

void PngOutput::compress(Batch& batch) {
  const Layout& l = layout_;
  std::unique_ptr<Scratch> scratch = takeScratch();
  unsigned char* filtered = scratch->filtered.get();
  unsigned char* raw = batch.raw.get();
  if (wide_) toBigEndian(raw, (batch.above + batch.rows) * l.rowBytes);
  // The rows from the first of the dictionary's, each under the row above
  // it (zeros above the picture's first).
  const int heldFirst = batch.first - batch.above, filteredFirst = batch.first - batch.dictionaryRows;
  const int filteredRows = batch.dictionaryRows + batch.rows;
  for (int r = 0; r < filteredRows; ++r) {
    const int y = filteredFirst + r;
    const unsigned char* row = raw + (y - heldFirst) * l.rowBytes;
    filterRow(row, y == 0 ? zeros_.data() : row - l.rowBytes, l.rowBytes, l.pixelBytes,
              filtered + r * l.lineBytes);
  }
  const size_t before = batch.dictionaryRows * l.lineBytes, dictionary = std::min(kWindowBytes, before);
  const unsigned char* data = filtered + before;
  const size_t bytes = batch.rows * l.lineBytes;
  batch.adler = adler32_z(adler32(0, nullptr, 0), data, bytes);
  unsigned char* out = batch.compressed.get();
  size_t header = 0;
  if (batch.first == 0) {
    std::memcpy(out, kZlibHeader, sizeof kZlibHeader);
    header = sizeof kZlibHeader;
  }
  const bool last = batch.first + batch.rows == l.height;
  batch.compressedSize =
      header + scratch->deflater.compress(data - dictionary, dictionary, data, bytes, last, out + header);
  giveBack(std::move(scratch));
}

void PngOutput::writeFinished() {
  while (!compressing_.empty() && threads_.done(compressing_.front()->job)) writeOldest();
}

void PngOutput::writeOldest() {
  Batch& batch = *compressing_.front();
  threads_.wait(batch.job);
  compressing_.pop_front();
  writeBatch(batch);
  free_.push_back(&batch);
}

void PngOutput::writeBatch(Batch& batch) {
  adler_ = adler32_combine(adler_, batch.adler, static_cast<z_off_t>(batch.rows * layout_.lineBytes));
  if (batch.first + batch.rows == layout_.height)
    for (int shift = 24; shift >= 0; shift -= 8)
      batch.compressed[batch.compressedSize++] = static_cast<unsigned char>(adler_ >> shift);
  png_structp png = handles_.png;
  const unsigned char* data = batch.compressed.get();
  const size_t size = batch.compressedSize;
  if (!pngCalls(png, [png, data, size] { png_write_chunk(png, reinterpret_cast<png_const_bytep>("IDAT"), data, size); }))
    fail();
}

void PngOutput::finish() {
  if (rowsGiven_ != layout_.height) throw std::logic_error("the PNG ended before its last row");
  while (!compressing_.empty()) writeOldest();
  png_structp png = handles_.png;
  if (!pngCalls(png, [png] { png_write_chunk(png, reinterpret_cast<png_const_bytep>("IEND"), nullptr, 0); })) fail();
  output_.commit();
}

}  // namespace hollow::picture
