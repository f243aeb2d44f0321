#include "png_input.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>
#include <optional>

#include "errors.h"
#include "picture_messages.h"
#include "text_chunk.h"

namespace hollow::picture {

using command::Failure;
using command::fill;

namespace {

// Longer than any tag or program name hollow-still writes.
constexpr size_t kLongestText = 1024;
// The most a compressed text is inflated to: the bound libpng itself sets
// on the data of a chunk.
constexpr size_t kLargestText = PNG_USER_CHUNK_MALLOC_MAX;

// What the still writes in its tag and its Software text: the printable
// ASCII characters and the space, never a control character (which a
// terminal would act on when the text is shown).
bool printableAscii(const std::string& text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return c >= 0x20 && c < 0x7f; });
}

// What kind of file, other than a regular one, a mode is.
std::string kindOf(mode_t mode) {
  if (S_ISDIR(mode)) return kKindFolder.text;
  if (S_ISFIFO(mode)) return kKindPipe.text;
  if (S_ISCHR(mode) || S_ISBLK(mode)) return kKindDevice.text;
  if (S_ISSOCK(mode)) return kKindSocket.text;
  return kKindOther.text;
}

// The first letter of a chunk's name is a capital in a critical chunk, one
// that a decoder must understand, and small in an ancillary one.
bool critical(const png_unknown_chunk& chunk) { return (chunk.name[0] & 0x20) == 0; }

}  // namespace

PngInput::PngInput(std::string path) : path_(std::move(path)), opened_(openFile()) {
  unsigned char signature[8] = {};
  if (std::fread(signature, 1, 8, handles_.file) != 8 || png_sig_cmp(signature, 0, 8) != 0)
    throw Failure(fill(kPartNotPng, {path_}));
  channel_.check = &datastream_;
  handles_.png = createPngRead(channel_);
  handles_.info = handles_.png ? png_create_info_struct(handles_.png) : nullptr;
  if (!handles_.info) throw std::bad_alloc();
  png_structp png = handles_.png;
  png_infop info = handles_.info;
  PngInput* self = this;
  if (!pngCalls(png, [png, info, self] {
        png_set_sig_bytes(png, sizeof signature);
        // Nothing a still run writes needs libpng's leniency: damage in any
        // chunk ends the reading.
        png_set_benign_errors(png, 0);
        png_set_crc_action(png, PNG_CRC_ERROR_QUIT, PNG_CRC_ERROR_QUIT);
        png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_ALWAYS, kTextChunkNames, kTextChunkCount);
        png_set_read_user_chunk_fn(png, self, takeChunk);
        png_read_info(png, info);
      }))
    fail();
  const std::string tagText = checkedTag();
  software_ = texts_.software;
  const std::optional<PictureTag> tag = parseTag(tagText);
  if (!tag) notAPart(fill(kTagNotOurs, {tagText}));
  tag_ = *tag;
  const Rect& r = tag_.region;
  if (png_get_image_width(png, info) != static_cast<png_uint_32>(r.width) ||
      png_get_image_height(png, info) != static_cast<png_uint_32>(r.height) || png_get_bit_depth(png, info) != tag_.depth ||
      png_get_color_type(png, info) != PNG_COLOR_TYPE_RGB || png_get_interlace_type(png, info) != PNG_INTERLACE_NONE)
    throw Failure(fill(kPartNotAsTagged, {path_, sizeText(r.width, r.height), std::to_string(tag_.depth)}));
  if (tag_.depth == 16) png_set_swap(png);
  rowBytes_ = png_get_rowbytes(png, info);
  rowsLeft_ = png_get_image_height(png, info);
  // Each row inflates to its filter byte and its samples.
  datastream_.expectImageBytes(std::uint64_t{rowsLeft_} * (rowBytes_ + 1));
}

PngInput::Handles::~Handles() {
  if (png) png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
  if (file) std::fclose(file);
}

int PngInput::takeChunk(png_structp png, png_unknown_chunkp chunk) {
  return static_cast<PngInput*>(png_get_user_chunk_ptr(png))->take(*chunk);
}

int PngInput::take(const png_unknown_chunk& chunk) noexcept {
  // A refusal ends libpng's reading ("error in user chunk"); fail() then says why.
  try {
    const std::optional<TextChunk> read = readTextChunk(chunk, kLongestText, kLargestText);
    if (!read) {
      // A chunk that libpng does not know either: an ancillary one is passed
      // over, as the format asks; a critical one cannot be.
      if (!critical(chunk)) return 1;
      texts_.refusal = fill(kNotAPart, {path_, fill(kUnknownCritical, {reinterpret_cast<const char*>(chunk.name)})});
      return -1;
    }
    texts_.refusal = refusalOf(*read);
    if (!texts_.refusal.empty()) return -1;
    if (read->key == kPictureTagKey) {
      // Two different ones are enough to refuse it; a NUL is shown with the tag.
      std::vector<std::string>& tags = texts_.tags;
      if (tags.size() < 2 && std::find(tags.begin(), tags.end(), read->text) == tags.end()) tags.push_back(read->text);
    } else if (read->key == "Software") {
      texts_.software = read->text;
    }
    return 1;
  } catch (const std::bad_alloc&) {
    texts_.outOfMemory = true;
    return -1;
  }
}

std::string PngInput::refusalOf(const TextChunk& read) const {
  const std::string broken = read.fault.empty() ? "" : fill(kTextBroken, {read.type, read.fault});
  // The tag's text itself is judged once all of them are read (checkedTag).
  if (read.key == kPictureTagKey) return broken.empty() ? "" : fill(kNotAPart, {path_, fill(kTagUnreadable, {broken})});
  if (!broken.empty()) return fill(kPartDamaged, {path_, broken});
  if (read.holdsNul) return fill(kPartDamaged, {path_, fill(kTextHoldsNul, {read.type, read.key})});
  if (read.key != "Software") return "";
  if (read.longer) return fill(kNotAPart, {path_, fill(kSoftwareTooLong, {std::to_string(kLongestText)})});
  if (!printableAscii(read.text)) return fill(kNotAPart, {path_, fill(kSoftwareNotAscii, {read.text})});
  return "";
}

std::string PngInput::checkedTag() const {
  if (texts_.tags.empty()) notAPart(fill(kNoTag, {}));
  for (const std::string& tag : texts_.tags)
    if (!printableAscii(tag)) notAPart(fill(kTagNotAscii, {tag}));
  if (texts_.tags.size() > 1) notAPart(fill(kTwoTags, {texts_.tags[0], texts_.tags[1]}));
  return texts_.tags.front();
}

void PngInput::notAPart(const std::string& why) const { throw Failure(fill(kNotAPart, {path_, why})); }

void PngInput::fail() {
  if (channel_.outOfMemory || texts_.outOfMemory || datastream_.outOfMemory()) throw std::bad_alloc();
  if (!texts_.refusal.empty()) throw Failure(texts_.refusal);
  if (!datastream_.fault().empty()) throw Failure(fill(kPartDamaged, {path_, datastream_.fault()}));
  if (channel_.endedEarly) {
    const bool rowsDone = rowsRead_ || datastream_.afterImageData();
    throw Failure(fill(kPartTruncated, {path_, rowsDone ? kBeforeEnd.text : kBeforeLastRow.text}));
  }
  if (channel_.systemError) throw Failure(fill(kPartUnreadable, {path_, std::strerror(channel_.systemError)}));
  throw Failure(fill(kPartDamaged, {path_, channel_.message}));
}

struct stat PngInput::openFile() {
  // Without blocking, so that a FIFO with no writer is refused at once
  // rather than waited on; a regular file ignores the flag.
  const int fd = open(path_.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  struct stat status;
  if (fd < 0 || fstat(fd, &status) != 0) {
    const int error = errno;
    if (fd >= 0) close(fd);
    // A socket cannot be opened at all: say what it is rather than why not.
    if (stat(path_.c_str(), &status) == 0 && !S_ISREG(status.st_mode))
      throw Failure(fill(kPartNotAFile, {path_, kindOf(status.st_mode)}));
    throw Failure(fill(kPartUnreadable, {path_, std::strerror(error)}));
  }
  if (!S_ISREG(status.st_mode)) {
    close(fd);
    throw Failure(fill(kPartNotAFile, {path_, kindOf(status.st_mode)}));
  }
  channel_.file = handles_.file = fdopen(fd, "rb");
  if (!handles_.file) {
    const int error = errno;
    close(fd);
    if (error == ENOMEM) throw std::bad_alloc();
    throw Failure(fill(kPartUnreadable, {path_, std::strerror(error)}));
  }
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
    throw Failure(fill(kPartChanged, {path_}));
  if (fseeko(handles_.file, offset_, SEEK_SET) != 0)
    throw Failure(fill(kPartUnreadable, {path_, std::strerror(errno)}));
}

void PngInput::readRow(void* row) {
  resume();
  png_structp png = handles_.png;
  if (!pngCalls(png, [png, row] { png_read_row(png, static_cast<png_bytep>(row), nullptr); })) fail();
  rowsRead_ = --rowsLeft_ == 0;
}

void PngInput::finish() {
  resume();
  png_structp png = handles_.png;
  png_infop info = handles_.info;
  // With the info, libpng reads the chunks after the image data (without
  // it, it skips them unread), up to IEND.
  if (!pngCalls(png, [png, info] { png_read_end(png, info); })) fail();
  // libpng stops at IEND; nothing may follow it.
  if (std::fgetc(handles_.file) != EOF) throw Failure(fill(kPartDamaged, {path_, fill(kAfterEnd, {})}));
  if (std::ferror(handles_.file)) throw Failure(fill(kPartUnreadable, {path_, std::strerror(errno)}));
  // A tag after the image data counts as much as one before it.
  checkedTag();
}

}  // namespace hollow::picture
