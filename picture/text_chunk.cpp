#include "text_chunk.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <new>

#include "picture_messages.h"

namespace hollow::picture {

using command::fill;

namespace {

// The longest keyword the format allows.
constexpr size_t kLongestKeyword = 79;

// A keyword's bytes: printable Latin-1 (0x20-0x7E, 0xA1-0xFF), no space at
// either end and never two together.
bool keywordAllowed(const std::string& key) {
  for (size_t i = 0; i < key.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(key[i]);
    if (c < 0x20 || (c > 0x7e && c < 0xa1)) return false;
    if (c == ' ' && (i == 0 || i + 1 == key.size() || key[i - 1] == ' ')) return false;
  }
  return true;
}

// Keeps a text's first `longest` + 1 bytes, and notes whether any of it is a NUL.
struct TextKeeper {
  TextChunk& read;
  size_t longest;
  void take(const unsigned char* bytes, size_t size) {
    read.holdsNul = read.holdsNul || std::memchr(bytes, '\0', size) != nullptr;
    const size_t room = longest + 1 - std::min(read.text.size(), longest + 1);
    read.text.append(reinterpret_cast<const char*>(bytes), std::min(room, size));
    read.longer = read.text.size() > longest;
  }
};

// Inflates one zlib stream of `size` bytes into `keeper`; the kTextBroken
// reason if it is not exactly one whole stream or grows past `largest`.
std::string inflateText(const unsigned char* data, size_t size, TextKeeper& keeper, size_t largest) {
  z_stream stream{};
  if (inflateInit(&stream) != Z_OK) throw std::bad_alloc();
  stream.next_in = const_cast<unsigned char*>(data);
  stream.avail_in = static_cast<uInt>(size);
  unsigned char out[16 * 1024];
  int result = Z_OK;
  while (result == Z_OK) {
    stream.next_out = out;
    stream.avail_out = sizeof out;
    result = inflate(&stream, Z_NO_FLUSH);
    keeper.take(out, sizeof out - stream.avail_out);
    if (stream.total_out > largest) break;
  }
  const bool ended = result == Z_STREAM_END, past = ended && stream.avail_in > 0, large = stream.total_out > largest;
  inflateEnd(&stream);
  if (result == Z_MEM_ERROR) throw std::bad_alloc();
  if (large) return fill(kTextTooLarge, {std::to_string(largest)});
  if (!ended) return fill(kTextNotZlib, {});
  if (past) return fill(kTextPastStreamEnd, {});
  return "";
}

// The next NUL-ended field from `at`, moving `at` past its NUL; nullopt when no NUL ends it.
std::optional<std::string> field(const unsigned char*& at, const unsigned char* end) {
  const unsigned char* nul = std::find(at, end, '\0');
  if (nul == end) return std::nullopt;
  std::string text(reinterpret_cast<const char*>(at), nul - at);
  at = nul + 1;
  return text;
}

// Reads the fields after the keyword and the text into `read`; the kTextBroken reason, or empty.
std::string readFields(TextChunk& read, const unsigned char* at, const unsigned char* end, size_t longest,
                       size_t largest) {
  const bool compressed = read.type == "zTXt", international = read.type == "iTXt";
  bool inflated = compressed;
  if (compressed || international) {
    // iTXt: whether it is compressed, then the method; zTXt: the method alone.
    if (international) {
      if (at == end) return fill(kNoMethod, {});
      if (*at > 1) return fill(kUnknownFlag, {std::to_string(*at)});
      inflated = *at++ == 1;
    }
    if (at == end) return fill(kNoMethod, {});
    if (*at != 0) return fill(kUnknownMethod, {std::to_string(*at)});
    ++at;
  }
  if (international && (!field(at, end) || !field(at, end)))
    return fill(kFieldUnended, {"language tag and translated keyword"});
  TextKeeper keeper{read, longest};
  if (inflated) return inflateText(at, static_cast<size_t>(end - at), keeper, largest);
  keeper.take(at, static_cast<size_t>(end - at));
  return "";
}

}  // namespace

std::optional<TextChunk> readTextChunk(const png_unknown_chunk& chunk, size_t longest, size_t largest) {
  const std::string type(reinterpret_cast<const char*>(chunk.name));
  if (type != "tEXt" && type != "zTXt" && type != "iTXt") return std::nullopt;
  TextChunk read;
  read.type = type;
  const unsigned char* at = chunk.data;
  const unsigned char* end = chunk.data + chunk.size;
  const std::optional<std::string> key = chunk.size ? field(at, end) : std::nullopt;
  if (!key) {
    read.fault = fill(kKeywordUnended, {});
    return read;
  }
  read.key = *key;
  if (key->empty() || key->size() > kLongestKeyword)
    read.fault = fill(kKeywordLength, {std::to_string(key->size())});
  else if (!keywordAllowed(*key))
    read.fault = fill(kKeywordCharacters, {*key});
  else
    read.fault = readFields(read, at, end, longest, largest);
  return read;
}

}  // namespace hollow::picture
