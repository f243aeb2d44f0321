// The text chunks of a PNG (tEXt, zTXt, iTXt) as they are stored. libpng's
// own reading of them ends each text at its first NUL byte, which hides a
// text that goes on past one; these are read here from the chunk's bytes,
// zlib undoing the compression of zTXt and compressed iTXt.
#pragma once

#include <png.h>

#include <optional>
#include <string>

namespace hollow::picture {

// The chunk names, as png_set_keep_unknown_chunks takes them.
inline constexpr png_byte kTextChunkNames[] = "tEXt\0zTXt\0iTXt";
inline constexpr int kTextChunkCount = 3;

struct TextChunk {
  std::string key;
  std::string text;  // every byte stored, NULs included
  bool broken = false;  // its layout or its compressed text cannot be read
};

// The keyword and text of a text chunk, the text kept to `longest` + 1 bytes
// (enough to tell that it is longer, without reading more of it); nullopt for
// a chunk of another kind.
std::optional<TextChunk> readTextChunk(const png_unknown_chunk& chunk, size_t longest);

}  // namespace hollow::picture
