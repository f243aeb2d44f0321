#include "png_input.h"

#include <cerrno>
#include <cstring>
#include <optional>

#include "errors.h"
#include "text_chunk.h"

namespace hollow::picture {

using command::Failure;

namespace {

// Longer than any tag or program name hollow-still writes.
constexpr size_t kLongestText = 1024;
// What libpng may read in the call for the last row, beyond twice that row's
// bytes (the row deflated at its worst, block headers and all): two of its
// reads of up to 8192 bytes (the one it is in and one more for the stream's
// end), the chunk headers between them, and room to spare. Image data that
// goes on past the last row stops it here, not once all of it is inflated.
constexpr size_t kLastRowSlack = 32 * 1024;

const char* const kDrawAgain = ". Draw that part again with hollow-still --region.";

}  // namespace

PngInput::PngInput(std::string path) : path_(std::move(path)), opened_(openFile()) {
  unsigned char signature[8] = {};
  if (std::fread(signature, 1, 8, handles_.file) != 8 || png_sig_cmp(signature, 0, 8) != 0)
    throw Failure("'" + path_ + "' is not a PNG, so not a part drawn by hollow-still --region" + kDrawAgain);
  handles_.png = createPngRead(channel_);
  handles_.info = handles_.png ? png_create_info_struct(handles_.png) : nullptr;
  if (!handles_.info) throw Failure("libpng cannot read '" + path_ + "'");
  png_structp png = handles_.png;
  png_infop info = handles_.info;
  Texts* texts = &texts_;
  if (!pngCalls(png, [png, info, texts] {
        png_set_sig_bytes(png, sizeof signature);
        // Nothing a still run writes needs libpng's leniency: damage in any
        // chunk, and the image data going on past its rows, end the reading.
        png_set_benign_errors(png, 0);
        png_set_crc_action(png, PNG_CRC_ERROR_QUIT, PNG_CRC_ERROR_QUIT);
        png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_ALWAYS, kTextChunkNames, kTextChunkCount);
        png_set_read_user_chunk_fn(png, texts, takeTextChunk);
        png_read_info(png, info);
      }))
    fail("cannot be read");
  const std::string tagText = checkedTag();
  software_ = texts_.software;
  const std::optional<PictureTag> tag = parseTag(tagText);
  if (!tag) notAPart("its picture tag '" + tagText + "' is not one hollow-still writes");
  tag_ = *tag;
  const Rect& r = tag_.region;
  if (png_get_image_width(png, info) != static_cast<png_uint_32>(r.width) ||
      png_get_image_height(png, info) != static_cast<png_uint_32>(r.height) || png_get_bit_depth(png, info) != tag_.depth ||
      png_get_color_type(png, info) != PNG_COLOR_TYPE_RGB || png_get_interlace_type(png, info) != PNG_INTERLACE_NONE)
    throw Failure("'" + path_ + "' is not the part its tag says: its size or format differs from region " +
                  sizeText(r.width, r.height) + " at " + std::to_string(tag_.depth) + " bits" + kDrawAgain);
  if (tag_.depth == 16) png_set_swap(png);
  rowBytes_ = png_get_rowbytes(png, info);
  rowsLeft_ = png_get_image_height(png, info);
}

PngInput::Handles::~Handles() {
  if (png) png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
  if (file) std::fclose(file);
}

int PngInput::takeTextChunk(png_structp png, png_unknown_chunkp chunk) {
  Texts& texts = *static_cast<Texts*>(png_get_user_chunk_ptr(png));
  try {
    const std::optional<TextChunk> read = readTextChunk(*chunk, kLongestText);
    if (!read) return 0;
    if (read->key == kPictureTagKey) {
      texts.brokenTag = texts.brokenTag || read->broken;
      // Two different ones are enough to refuse it.
      bool seen = texts.tags.size() == 2;
      for (const std::string& tag : texts.tags) seen = seen || tag == read->text;
      if (!read->broken && !seen) texts.tags.push_back(read->text);
    } else if (read->key == "Software" && !read->broken) {
      texts.software = read->text.c_str();
    }
    return 1;
  } catch (...) {
    return -1;  // libpng ends the reading ("error in user chunk")
  }
}

std::string PngInput::checkedTag() const {
  if (texts_.brokenTag) notAPart("its picture tag cannot be read");
  if (texts_.tags.empty()) notAPart("it says no picture it belongs to");
  for (const std::string& tag : texts_.tags)
    if (tag.find('\0') != std::string::npos)
      notAPart("its picture tag '" + std::string(tag.c_str()) + "' goes on past a NUL byte");
  if (texts_.tags.size() > 1)
    notAPart("it holds two different picture tags, '" + texts_.tags[0] + "' and '" + texts_.tags[1] +
             "', so which picture it belongs to is unclear");
  return texts_.tags.front();
}

void PngInput::notAPart(const std::string& why) const {
  throw Failure("'" + path_ + "' is not a part drawn by hollow-still --region: " + why + kDrawAgain);
}

void PngInput::pastLastRow() const {
  throw Failure("the part '" + path_ + "' is damaged: its image data goes on past its last row" + kDrawAgain);
}

void PngInput::fail(const std::string& what) {
  if (channel_.overAllowance) pastLastRow();
  if (channel_.endedEarly)
    throw Failure("the part '" + path_ + "' is truncated: the file ends before its last row" + kDrawAgain);
  if (channel_.systemError)
    throw Failure("cannot read the part '" + path_ + "': " + std::strerror(channel_.systemError));
  throw Failure("the part '" + path_ + "' " + what + ": " + channel_.message + kDrawAgain);
}

struct stat PngInput::openFile() {
  channel_.file = handles_.file = std::fopen(path_.c_str(), "rb");
  struct stat status;
  if (!handles_.file || fstat(fileno(handles_.file), &status) != 0)
    throw Failure("cannot read the part '" + path_ + "': " + std::strerror(errno));
  return status;
}

void PngInput::suspend() {
  if (suspended()) return;
  offset_ = ftello(handles_.file);
  std::fclose(handles_.file);
  channel_.file = handles_.file = nullptr;
}

void PngInput::resume() {
  if (!suspended()) return;
  const struct stat now = openFile();
  if (now.st_dev != opened_.st_dev || now.st_ino != opened_.st_ino || now.st_size != opened_.st_size ||
      now.st_mtim.tv_sec != opened_.st_mtim.tv_sec || now.st_mtim.tv_nsec != opened_.st_mtim.tv_nsec)
    throw Failure("the part '" + path_ + "' changed while the parts were being joined");
  if (fseeko(handles_.file, offset_, SEEK_SET) != 0)
    throw Failure("cannot read the part '" + path_ + "': " + std::strerror(errno));
}

void PngInput::readRow(void* row) {
  resume();
  png_structp png = handles_.png;
  // In the call for the last row libpng also reads what follows it, up to
  // the stream's end: that must be next to nothing.
  if (rowsLeft_ == 1) channel_.allowance = 2 * (rowBytes_ + 1) + kLastRowSlack;
  if (!pngCalls(png, [png, row] { png_read_row(png, static_cast<png_bytep>(row), nullptr); })) fail("is damaged");
  channel_.allowance = SIZE_MAX;
  --rowsLeft_;
}

void PngInput::finish() {
  resume();
  // After the last row libpng has read the image data to the end of its
  // chunk, and passes over any further image data chunk unread: there must be
  // none.
  unsigned char next[8];
  const off_t at = ftello(handles_.file);
  if (std::fread(next, 1, sizeof next, handles_.file) == sizeof next && std::memcmp(next + 4, "IDAT", 4) == 0)
    pastLastRow();
  if (fseeko(handles_.file, at, SEEK_SET) != 0) {
    channel_.systemError = errno;
    fail("cannot be read");
  }
  png_structp png = handles_.png;
  png_infop info = handles_.info;
  // With the info, libpng looks at the chunks after the image data (without
  // it, it skips them unread).
  if (!pngCalls(png, [png, info] { png_read_end(png, info); })) fail("is damaged");
  // A tag after the image data counts as much as one before it.
  if (checkedTag() != formatTag(tag_))
    throw Failure("the part '" + path_ + "' changed while the parts were being joined");
}

}  // namespace hollow::picture
