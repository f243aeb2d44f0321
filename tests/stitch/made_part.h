// PNG files put together chunk by chunk, for parts no still run writes: text
// chunks of every kind, two tags, chunks out of order, image data split into
// chunks of any size or going on past the last row.
// Each chunk carries its right check sum, so that only what a test means to
// be wrong is wrong.
#pragma once

#include <zlib.h>

#include <cstdint>
#include <string>
#include <vector>

namespace hollow::test {

inline std::string bigEndian32(std::uint32_t value) {
  return {static_cast<char>(value >> 24), static_cast<char>(value >> 16), static_cast<char>(value >> 8),
          static_cast<char>(value)};
}

// Length, type, data and the CRC of type and data.
inline std::string pngChunk(const std::string& type, const std::string& data) {
  const std::string checked = type + data;
  const uLong crc = crc32(0, reinterpret_cast<const Bytef*>(checked.data()), static_cast<uInt>(checked.size()));
  return bigEndian32(static_cast<std::uint32_t>(data.size())) + checked + bigEndian32(static_cast<std::uint32_t>(crc));
}

// A zlib stream; quickly made at level 1, small at 9.
inline std::string compressed(const std::string& bytes, int level = 9) {
  uLongf size = compressBound(bytes.size());
  std::string out(size, '\0');
  compress2(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(bytes.data()), bytes.size(),
            level);
  out.resize(size);
  return out;
}

// tEXt, zTXt and iTXt (its text compressed or not, its method byte 0 unless
// told) with a keyword and a text.
inline std::string plainText(const std::string& key, const std::string& text) {
  return pngChunk("tEXt", key + '\0' + text);
}
inline std::string zippedText(const std::string& key, const std::string& text) {
  return pngChunk("zTXt", key + '\0' + '\0' + compressed(text));
}
inline std::string internationalText(const std::string& key, const std::string& text, bool zipped, char method = 0) {
  return pngChunk("iTXt", key + '\0' + (zipped ? '\1' : '\0') + method + "en" + '\0' + key + '\0' +
                              (zipped ? compressed(text) : text));
}

// The rows as PNG stores them unfiltered: each a filter byte 0, then RGB at
// 8 bits. pixel(x, y, channel) gives the samples.
template <typename Pixel>
std::string rgbRows(int width, int height, Pixel pixel) {
  std::string rows;
  rows.reserve(static_cast<size_t>(height) * (1 + 3 * width));
  for (int y = 0; y < height; ++y) {
    rows += '\0';
    for (int x = 0; x < width; ++x)
      for (int c = 0; c < 3; ++c) rows += static_cast<char>(pixel(x, y, c));
  }
  return rows;
}

// A PNG file with `from` replaced by `to` in the text of every tEXt chunk,
// each rewritten with its new length and check sum: a still's part as an
// earlier release of the still would have tagged it.
inline std::string retextedPng(const std::string& png, const std::string& from, const std::string& to) {
  std::string out = png.substr(0, 8);
  for (size_t at = 8; at + 12 <= png.size();) {
    const std::uint32_t length = static_cast<unsigned char>(png[at]) << 24 | static_cast<unsigned char>(png[at + 1]) << 16 |
                                 static_cast<unsigned char>(png[at + 2]) << 8 | static_cast<unsigned char>(png[at + 3]);
    const std::string type = png.substr(at + 4, 4);
    std::string data = png.substr(at + 8, length);
    if (type == "tEXt")
      for (size_t found = data.find(from); found != std::string::npos; found = data.find(from, found + to.size()))
        data.replace(found, from.size(), to);
    out += type == "tEXt" ? pngChunk(type, data) : png.substr(at, 12 + length);
    at += 12 + length;
  }
  return out;
}

// The signature every PNG starts with, and the header chunk of an 8-bit RGB one.
inline const std::string kPngSignature = "\x89PNG\r\n\x1a\n";
inline std::string headerChunk(int width, int height) {
  return pngChunk("IHDR", bigEndian32(width) + bigEndian32(height) + std::string{8, 2, 0, 0, 0});
}

// The image data (a zlib stream) in IDAT chunks of `size` bytes, the last
// one shorter; libpng writes chunks of 8192.
inline std::string imageChunks(const std::string& stream, size_t size = 8192) {
  std::string chunks;
  for (size_t at = 0; at < stream.size(); at += size) chunks += pngChunk("IDAT", stream.substr(at, size));
  return chunks;
}

// An 8-bit RGB PNG: the chunks before the image data, the image data in
// chunks of `imageChunk` bytes, the chunks after it.
inline std::string pngFile(int width, int height, const std::vector<std::string>& before, const std::string& image,
                           const std::vector<std::string>& after = {}, size_t imageChunk = 8192) {
  std::string file = kPngSignature + headerChunk(width, height);
  for (const std::string& chunk : before) file += chunk;
  file += imageChunks(image, imageChunk);
  for (const std::string& chunk : after) file += chunk;
  return file + pngChunk("IEND", "");
}

// A zlib stream of `bytes` and then `zeros` zero bytes, made without
// deflating all the zeros: one megabyte of them deflated once, after a full
// flush (so that it refers to nothing before it), is repeated.
inline std::string zlibWithZeros(const std::string& bytes, std::uint64_t zeros) {
  constexpr size_t kBlock = 1 << 20;
  z_stream z{};
  deflateInit2(&z, 9, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY);
  auto deflated = [&z](const std::string& in, int flush) {
    std::string out(deflateBound(&z, in.size()) + 64, '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
    z.avail_in = static_cast<uInt>(in.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    deflate(&z, flush);
    out.resize(out.size() - z.avail_out);
    return out;
  };
  std::string stream = "\x78\xda" + deflated(bytes, Z_FULL_FLUSH);
  const std::string block(kBlock, '\0');
  const std::string repeated = deflated(block, Z_FULL_FLUSH);
  const uLong start = adler32(0, nullptr, 0);
  const uLong blockCheck = adler32(start, reinterpret_cast<const Bytef*>(block.data()), kBlock);
  uLong check = adler32(start, reinterpret_cast<const Bytef*>(bytes.data()), bytes.size());
  for (std::uint64_t done = 0; done < zeros; done += kBlock) {
    stream += repeated;
    check = adler32_combine(check, blockCheck, kBlock);
  }
  stream += deflated("", Z_FINISH);
  deflateEnd(&z);
  return stream + bigEndian32(static_cast<std::uint32_t>(check));
}

}  // namespace hollow::test
