// The text chunks of a PNG (tEXt, zTXt, iTXt) as they are stored. libpng's
// own reading of them ends each text at its first NUL byte, which hides a
// text that goes on past one; these are read here from the chunk's bytes,
// zlib undoing the compression of zTXt and compressed iTXt, and held to the
// PNG format's layout of each: a keyword of 1 to 79 printable Latin-1
// characters, compression method 0, an iTXt compression flag of 0 or 1, the
// NUL-ended fields, a compressed text that is one whole zlib stream and
// nothing after it, and no NUL byte in the text.
#pragma once

#include <png.h>

#include <optional>
#include <string>

namespace hollow::picture {

// The chunk names, as png_set_keep_unknown_chunks takes them.
inline constexpr png_byte kTextChunkNames[] = "tEXt\0zTXt\0iTXt";
inline constexpr int kTextChunkCount = 3;

struct TextChunk {
  std::string type;      // "tEXt", "zTXt" or "iTXt"
  std::string key;       // the bytes before the first NUL, even when they break the rules
  std::string text;      // its first `longest` + 1 bytes at most, NULs included
  bool longer = false;   // the text goes on past `longest` bytes
  bool holdsNul = false;  // somewhere in the whole text, not only in what is kept
  std::string fault;     // how its layout breaks the format's rules (a kTextBroken reason), or empty
};

// The keyword and text of a text chunk, the text kept to `longest` + 1 bytes
// (enough to tell that it is longer) and a compressed one inflated to its end
// but never beyond `largest` bytes; nullopt for a chunk of another kind.
// Throws std::bad_alloc when zlib finds no memory.
std::optional<TextChunk> readTextChunk(const png_unknown_chunk& chunk, size_t longest, size_t largest);

}  // namespace hollow::picture
