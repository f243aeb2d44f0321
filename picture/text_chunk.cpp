#include "text_chunk.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>

namespace hollow::picture {

namespace {

// Up to `longest` + 1 bytes of a zlib stream: enough to see that a text is
// longer than `longest` without inflating more of it.
std::optional<std::string> inflateText(const unsigned char* data, size_t size, size_t longest) {
  z_stream stream{};
  if (inflateInit(&stream) != Z_OK) return std::nullopt;
  std::string text(longest + 1, '\0');
  stream.next_in = const_cast<unsigned char*>(data);
  stream.avail_in = static_cast<uInt>(size);
  stream.next_out = reinterpret_cast<unsigned char*>(text.data());
  stream.avail_out = static_cast<uInt>(text.size());
  const int result = inflate(&stream, Z_FINISH);
  const size_t produced = text.size() - stream.avail_out;
  inflateEnd(&stream);
  // A full buffer is a text too long to be one of ours; anything else must be a whole stream.
  if (result != Z_STREAM_END && produced != text.size()) return std::nullopt;
  text.resize(produced);
  return text;
}

// The next NUL-ended field from `at`, moving `at` past its NUL; nullopt when no NUL ends it.
std::optional<std::string> field(const unsigned char*& at, const unsigned char* end) {
  const unsigned char* nul = std::find(at, end, '\0');
  if (nul == end) return std::nullopt;
  std::string text(reinterpret_cast<const char*>(at), nul - at);
  at = nul + 1;
  return text;
}

}  // namespace

std::optional<TextChunk> readTextChunk(const png_unknown_chunk& chunk, size_t longest) {
  const char* name = reinterpret_cast<const char*>(chunk.name);
  const bool compressed = std::strcmp(name, "zTXt") == 0, international = std::strcmp(name, "iTXt") == 0;
  if (!compressed && !international && std::strcmp(name, "tEXt") != 0) return std::nullopt;
  const unsigned char* at = chunk.data;
  const unsigned char* end = chunk.data + chunk.size;
  TextChunk read;
  read.broken = true;
  const std::optional<std::string> key = chunk.size ? field(at, end) : std::nullopt;
  if (!key) return read;
  read.key = *key;
  bool inflated = false;
  if (compressed) {
    // The method (0, zlib), then the compressed text.
    if (at == end || *at != 0) return read;
    ++at;
    inflated = true;
  } else if (international) {
    // Whether it is compressed, the method, the language, the translated keyword, then the text.
    if (end - at < 2 || at[0] > 1 || (at[0] == 1 && at[1] != 0)) return read;
    inflated = at[0] == 1;
    at += 2;
    if (!field(at, end) || !field(at, end)) return read;
  }
  if (inflated) {
    const std::optional<std::string> text = inflateText(at, end - at, longest);
    if (!text) return read;
    read.text = *text;
  } else {
    read.text.assign(reinterpret_cast<const char*>(at), std::min<size_t>(end - at, longest + 1));
  }
  read.broken = false;
  return read;
}

}  // namespace hollow::picture
