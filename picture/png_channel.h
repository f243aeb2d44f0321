// Between libpng and a file, for both the PNG input and the PNG output: the
// read, write and flush callbacks and the error callback, one record of what
// went wrong; reading, also the allocator, so that memory that runs out is
// told from damage in the file, and the check of every byte read (see
// png_datastream.h). A failing callback records why and jumps back to the
// setjmp of the libpng call that reached it. Every such call is made in a
// small function holding only plain values (see png_input.cpp and
// png_output.cpp), so that the jump skips no destructor.
#pragma once

#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <type_traits>

namespace hollow::picture {

class DatastreamCheck;

struct PngChannel {
  FILE* file = nullptr;
  int systemError = 0;       // errno of a refused read, write or flush
  bool endedEarly = false;   // a read met the end of the file
  bool outOfMemory = false;  // libpng (or zlib through it) asked for memory in vain
  char message[256] = {};    // libpng's own reason
  // Reading: every byte read passes through it, and a byte that breaks the
  // format's rules stops libpng there.
  DatastreamCheck* check = nullptr;
};

// libpng's records for writing or reading through `channel`, or null when
// libpng cannot make them (out of memory).
png_structp createPngWrite(PngChannel& channel);
png_structp createPngRead(PngChannel& channel);

// Makes libpng's calls in `calls` (a lambda of plain values and references):
// false if libpng failed in them, the reason then in the channel.
template <typename Calls>
bool pngCalls(png_structp png, Calls calls) {
  static_assert(std::is_trivially_destructible_v<Calls>, "a libpng error jumps over destructors");
  if (setjmp(png_jmpbuf(png))) return false;
  calls();
  return true;
}

}  // namespace hollow::picture
