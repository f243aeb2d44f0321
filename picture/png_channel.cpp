#include "png_channel.h"

#include <cerrno>
#include <cstdlib>

#include "png_datastream.h"

namespace hollow::picture {

namespace {

PngChannel& channelOf(png_structp png) { return *static_cast<PngChannel*>(png_get_io_ptr(png)); }

void recordError(png_structp png, png_const_charp message) {
  PngChannel& channel = *static_cast<PngChannel*>(png_get_error_ptr(png));
  std::snprintf(channel.message, sizeof channel.message, "%s", message);
  png_longjmp(png, 1);
}

void writeData(png_structp png, png_bytep data, size_t size) {
  PngChannel& channel = channelOf(png);
  if (std::fwrite(data, 1, size, channel.file) == size) return;
  channel.systemError = errno ? errno : EIO;
  png_error(png, "write refused");
}

void flushData(png_structp png) {
  PngChannel& channel = channelOf(png);
  if (std::fflush(channel.file) == 0) return;
  channel.systemError = errno;
  png_error(png, "flush refused");
}

// Tells a file that ends early from one the system cannot read, and stops
// libpng at the first byte that breaks the format's rules.
void readData(png_structp png, png_bytep data, size_t size) {
  PngChannel& channel = channelOf(png);
  if (std::fread(data, 1, size, channel.file) != size) {
    if (std::feof(channel.file)) channel.endedEarly = true;
    else channel.systemError = errno;
    png_error(png, "short read");
  }
  if (channel.check && !channel.check->take(data, size)) png_error(png, "datastream refused");
}

// libpng's allocations (zlib's among them), a failed one noted so that it is
// told from damage in the file.
png_voidp allocate(png_structp png, png_alloc_size_t size) {
  png_voidp memory = std::malloc(size);
  if (!memory) static_cast<PngChannel*>(png_get_mem_ptr(png))->outOfMemory = true;
  return memory;
}

void release(png_structp, png_voidp memory) { std::free(memory); }

// Reading, what libpng only warns of is either harmless or followed by an
// error that says it (the benign errors are made errors): nothing for stderr.
void ignoreWarning(png_structp, png_const_charp) {}

}  // namespace

png_structp createPngWrite(PngChannel& channel) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &channel, recordError, nullptr);
  if (png) png_set_write_fn(png, &channel, writeData, flushData);
  return png;
}

png_structp createPngRead(PngChannel& channel) {
  png_structp png =
      png_create_read_struct_2(PNG_LIBPNG_VER_STRING, &channel, recordError, ignoreWarning, &channel, allocate,
                               release);
  if (png) png_set_read_fn(png, &channel, readData);
  return png;
}

}  // namespace hollow::picture
