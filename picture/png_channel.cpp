#include "png_channel.h"

#include <cerrno>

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
// libpng at the channel's allowance.
void readData(png_structp png, png_bytep data, size_t size) {
  PngChannel& channel = channelOf(png);
  if (size > channel.allowance) {
    channel.overAllowance = true;
    png_error(png, "read past the allowance");
  }
  channel.allowance -= size;
  if (std::fread(data, 1, size, channel.file) == size) return;
  if (std::feof(channel.file)) channel.endedEarly = true;
  else channel.systemError = errno;
  png_error(png, "short read");
}

}  // namespace

png_structp createPngWrite(PngChannel& channel) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &channel, recordError, nullptr);
  if (png) png_set_write_fn(png, &channel, writeData, flushData);
  return png;
}

png_structp createPngRead(PngChannel& channel) {
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &channel, recordError, nullptr);
  if (png) png_set_read_fn(png, &channel, readData);
  return png;
}

}  // namespace hollow::picture
