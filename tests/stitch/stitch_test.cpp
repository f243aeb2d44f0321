// Regions of the picture and the stitcher that joins them: a region is the
// same crop of the whole picture, byte for byte; the stitcher joins parts
// into the whole picture or refuses, naming what is wrong, and writes nothing.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <limits.h>
#include <png.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>

#include "made_part.h"
#include "measured_run.h"
#include "message_form.h"
#include "command_messages.h"
#include "picture_messages.h"
#include "png_image.h"
#include "still_run.h"

namespace {

namespace fs = std::filesystem;
using hollow::test::PngFile;
using hollow::test::slurp;
using hollow::test::spit;
using hollow::test::StillFolder;
using hollow::test::StillRun;
using namespace hollow::test;  // the made parts' chunks

struct Rect {
  int x, y, width, height;
  std::string text() const {
    return std::to_string(x) + "," + std::to_string(y) + "," + std::to_string(width) + "," + std::to_string(height);
  }
};

// A PNG of the given size with the given text chunks, to stand in for parts
// the still did not write.
void writeForeignPng(const fs::path& path, int width, int height, const std::vector<std::pair<std::string, std::string>>& text) {
  FILE* file = std::fopen(path.c_str(), "wb");
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  png_init_io(png, file);
  png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  std::vector<png_text> chunks(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    chunks[i].compression = PNG_TEXT_COMPRESSION_NONE;
    chunks[i].key = const_cast<char*>(text[i].first.c_str());
    chunks[i].text = const_cast<char*>(text[i].second.c_str());
  }
  png_set_text(png, info, chunks.data(), static_cast<int>(chunks.size()));
  png_write_info(png, info);
  std::vector<png_byte> row(3 * width, 128);
  for (int y = 0; y < height; ++y) png_write_row(png, row.data());
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  std::fclose(file);
}

class Stitch : public StillFolder {
 protected:
  StillRun stitch(const std::vector<std::string>& arguments) const { return run(HOLLOW_STITCH, arguments); }
  // Draws one region (or the whole picture with no region) into `name`.
  PngFile draw(const std::string& size, const std::string& samples, const std::string& depth, const Rect* region,
               const std::string& name) {
    std::vector<std::string> arguments = {"--size", size, "--samples", samples, "--depth", depth, "--output", name};
    if (region) arguments.insert(arguments.end(), {"--region", region->text()});
    StillRun run = still(arguments);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    return hollow::test::readPngFile((dir_ / name).string());
  }
};

TEST_F(Stitch, ARegionIsTheSameCropOfTheWholePicture) {
  struct Row {
    const char* size;
    const char* samples;
    const char* depth;
    Rect region;
  };
  const Row rows[] = {
      {"37x23", "1", "8", {0, 0, 1, 1}},     {"37x23", "1", "8", {36, 22, 1, 1}},
      {"37x23", "1", "8", {5, 3, 17, 11}},   {"37x23", "1", "8", {0, 0, 37, 23}},
      {"37x23", "1", "8", {0, 22, 37, 1}},   {"37x23", "2", "8", {3, 4, 10, 9}},
      {"37x23", "3", "8", {36, 0, 1, 23}},   {"37x23", "1", "16", {30, 0, 7, 23}},
      {"37x23", "2", "16", {0, 11, 20, 12}},
  };
  std::string drawn;
  PngFile whole;
  for (const Row& row : rows) {
    std::string picture = std::string(row.size) + " " + row.samples + " " + row.depth;
    if (picture != drawn) whole = draw(row.size, row.samples, row.depth, nullptr, "whole.png");
    drawn = picture;
    PngFile part = draw(row.size, row.samples, row.depth, &row.region, "part.png");
    ASSERT_EQ(part.width, row.region.width) << picture << " region " << row.region.text();
    ASSERT_EQ(part.height, row.region.height) << picture << " region " << row.region.text();
    EXPECT_EQ(hollow::test::differingFromCrop(whole, part, row.region.x, row.region.y), 0)
        << picture << " region " << row.region.text();
    EXPECT_EQ(part.text["hollow picture"], "size=" + std::string(row.size) + " region=" + row.region.text() +
                                               " samples=" + row.samples + " depth=" + row.depth +
                                               " version=" HOLLOW_VERSION);
  }
}

// Parts that cover the picture exactly once, in any order, make the picture:
// the very file one run of the still writes.
TEST_F(Stitch, PartsThatCoverThePictureOnceMakeIt) {
  struct Row {
    const char* size;
    const char* samples;
    const char* depth;
    std::vector<Rect> parts;
    const char* count;  // as the last line says it
  };
  const Row rows[] = {
      {"37x23", "1", "8", {{0, 0, 37, 6}, {0, 6, 37, 6}, {0, 12, 37, 6}, {0, 18, 37, 5}}, ", 4 parts)"},
      {"37x23", "2", "8", {{20, 9, 17, 14}, {0, 0, 37, 1}, {0, 1, 20, 22}, {20, 1, 17, 8}}, ", 4 parts)"},
      {"37x23", "1", "16", {{0, 0, 1, 23}, {1, 0, 36, 23}}, ", 2 parts)"},
      {"37x23", "1", "8", {{0, 0, 37, 23}}, ", 1 part)"},
  };
  for (const Row& row : rows) {
    PngFile whole = draw(row.size, row.samples, row.depth, nullptr, "whole.png");
    std::vector<std::string> arguments = {"--output", "joined.png"};
    for (size_t i = 0; i < row.parts.size(); ++i) {
      draw(row.size, row.samples, row.depth, &row.parts[i], "part-" + std::to_string(i) + ".png");
      arguments.push_back("part-" + std::to_string(i) + ".png");
    }
    StillRun run = stitch(arguments);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_NE(run.err.find(row.count), std::string::npos) << run.err;
    PngFile joined = hollow::test::readPngFile((dir_ / "joined.png").string());
    EXPECT_EQ(hollow::test::differingSamples(whole, joined), 0) << row.size << " " << row.samples << " " << row.depth;
    EXPECT_TRUE(slurp(dir_ / "joined.png") == slurp(dir_ / "whole.png"))
        << "the joined file is byte for byte the one the still writes for the whole picture";
    for (const auto& entry : fs::directory_iterator(dir_))
      if (entry.path().filename().string().rfind("part-", 0) == 0) fs::remove(entry.path());
  }
}

// Parts that do not make one picture: exit 1, the fault named, nothing
// written and the file at the output path untouched.
TEST_F(Stitch, PartsThatDoNotMakeOnePictureAreRefused) {
  const Rect top{0, 0, 24, 6}, bottom{0, 6, 24, 8}, west{0, 6, 10, 8}, east{10, 6, 14, 8}, middle{0, 5, 24, 2};
  draw("24x14", "1", "8", &top, "top.png");
  draw("24x14", "1", "8", &bottom, "bottom.png");
  draw("24x14", "1", "8", &west, "left.png");
  draw("24x14", "1", "8", &east, "right.png");
  draw("24x14", "1", "8", &middle, "middle.png");
  draw("24x15", "1", "8", &bottom, "taller.png");
  draw("24x14", "2", "8", &bottom, "sampled.png");
  draw("24x14", "1", "16", &bottom, "deep.png");
  writeForeignPng(dir_ / "foreign.png", 24, 8, {{"Software", "another program"}});
  writeForeignPng(dir_ / "older.png", 24, 8,
                  {{"hollow picture", "size=24x14 region=0,6,24,8 samples=1 depth=8 version=0.9.0"}});
  writeForeignPng(dir_ / "liar.png", 24, 3,
                  {{"hollow picture", "size=24x14 region=0,6,24,8 samples=1 depth=8 version=" HOLLOW_VERSION}});
  // Tags no still run writes: regions reaching past the picture's edges.
  writeForeignPng(dir_ / "before.png", 5, 2,
                  {{"hollow picture", "size=24x14 region=-1,6,5,2 samples=1 depth=8 version=" HOLLOW_VERSION}});
  writeForeignPng(dir_ / "past.png", 8, 8,
                  {{"hollow picture", "size=24x14 region=20,6,8,8 samples=1 depth=8 version=" HOLLOW_VERSION}});
  spit(dir_ / "notes.png", "not a picture at all");
  std::string bottomBytes = slurp(dir_ / "bottom.png");
  spit(dir_ / "cut.png", bottomBytes.substr(0, bottomBytes.size() / 2));
  // Damage libpng finds by a chunk's check sum: the header's (its CRC right
  // after the 8-byte signature and the 4 + 4 + 13 bytes of IHDR), found while
  // the tag is read; the pixel data's, found while the rows are read.
  std::string badHeader = bottomBytes;
  badHeader[8 + 4 + 4 + 13] ^= 0x01;
  spit(dir_ / "header.png", badHeader);
  std::string badData = bottomBytes;
  const size_t idat = badData.find("IDAT");
  ASSERT_NE(idat, std::string::npos);
  const size_t idatLength = static_cast<unsigned char>(badData[idat - 4]) << 24 |
                            static_cast<unsigned char>(badData[idat - 3]) << 16 |
                            static_cast<unsigned char>(badData[idat - 2]) << 8 | static_cast<unsigned char>(badData[idat - 1]);
  badData[idat + 4 + idatLength] ^= 0x01;
  spit(dir_ / "data.png", badData);
  spit(dir_ / "joined.png", "previous");

  struct Row {
    std::vector<std::string> parts;
    const char* says;
  };
  const Row rows[] = {
      {{"top.png"}, "missing 0,6,24,8."},
      {{"top.png", "left.png"}, "missing 10,6,14,8."},
      {{"top.png", "bottom.png", "top.png"}, "drawn more than once 0,0,24,6."},
      {{"top.png", "bottom.png", "middle.png"}, "drawn more than once 0,5,24,2."},
      {{"left.png", "middle.png"}, "missing 0,0,24,5 10,7,14,7; drawn more than once 0,6,10,1."},
      {{"top.png", "taller.png"}, "'taller.png' is a part of another picture (24x15 at 1x1 samples, 8 bits"},
      {{"top.png", "sampled.png"}, "'sampled.png' is a part of another picture (24x14 at 2x2 samples"},
      {{"top.png", "deep.png"}, "'deep.png' is a part of another picture (24x14 at 1x1 samples, 16 bits"},
      {{"top.png", "older.png"}, "by version 0.9.0) than 'top.png'"},
      {{"top.png", "foreign.png"}, "'foreign.png' is not a part drawn by hollow-still --region"},
      {{"top.png", "notes.png"}, "'notes.png' is not a PNG"},
      {{"top.png", "liar.png"}, "'liar.png' is not the part its tag says"},
      {{"top.png", "before.png"}, "'before.png' is not a part drawn by hollow-still --region: its picture tag"},
      {{"top.png", "past.png"}, "'past.png' is not a part drawn by hollow-still --region: its picture tag"},
      {{"top.png", "absent.png"}, "cannot read the part 'absent.png': No such file or directory"},
      {{"top.png", "cut.png"}, "the part 'cut.png' is truncated"},
      {{"top.png", "header.png"}, "the part 'header.png' is damaged: IHDR: CRC error"},
      {{"top.png", "data.png"}, "the part 'data.png' is damaged: IDAT: CRC error"},
  };
  for (const Row& row : rows) {
    std::vector<std::string> arguments = {"--output", "joined.png"};
    arguments.insert(arguments.end(), row.parts.begin(), row.parts.end());
    StillRun run = stitch(arguments);
    std::string named = row.parts.back();
    EXPECT_EQ(run.exitCode, 1) << named << ": " << run.err;
    EXPECT_EQ(run.err.rfind("hollow-stitch: ", 0), 0u) << run.err;
    EXPECT_NE(run.err.find(row.says), std::string::npos) << named << " said: " << run.err;
    EXPECT_EQ(slurp(dir_ / "joined.png"), "previous") << named;
    for (const std::string& name : left())
      EXPECT_EQ(name.find("joined.png."), std::string::npos) << named << " left " << name;
  }
}

TEST_F(Stitch, BadUsageIsRefusedWithExitTwo) {
  fs::create_directory(dir_ / "folder");
  struct Row {
    std::vector<std::string> arguments;
    const char* says;
  };
  const Row rows[] = {
      {{"part.png"}, "--output FILE is needed"},
      {{"--output", "joined.png"}, "no parts given"},
      {{"--output"}, "--output needs a file name"},
      {{"--output", "joined.png", "--frobnicate", "part.png"}, "unknown argument '--frobnicate'"},
      {{"--output", "folder", "part.png"}, "--output 'folder' is a folder"},
  };
  for (const Row& row : rows) {
    StillRun run = stitch(row.arguments);
    EXPECT_EQ(run.exitCode, 2) << row.says;
    EXPECT_NE(run.err.find(row.says), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("Try 'hollow-stitch --help'."), std::string::npos) << run.err;
  }
  StillRun help = stitch({"--help"});
  EXPECT_EQ(help.exitCode, 0);
  EXPECT_NE(help.out.find("usage: hollow-stitch --output FILE PART.png..."), std::string::npos);
  StillRun version = stitch({"--version"});
  EXPECT_EQ(version.out, "hollow-stitch " HOLLOW_VERSION "\n");
  EXPECT_EQ(left(), std::vector<std::string>{"folder"});
}

// The tag hollow-still writes for a region of a picture at one sample and 8 bits.
std::string tagText(int width, int height, const Rect& region) {
  return "size=" + std::to_string(width) + "x" + std::to_string(height) + " region=" + region.text() +
         " samples=1 depth=8 version=" HOLLOW_VERSION;
}

// The still's 8-bit samples of `region` of `whole`, as unfiltered PNG rows.
std::string rowsOf(const PngFile& whole, const Rect& region) {
  return rgbRows(region.width, region.height,
                 [&](int x, int y, int c) { return whole.at(region.x + x, region.y + y, c); });
}

// A poster begun by an earlier release that draws the very same picture is
// finished by this one: its parts join with this release's, pixel for pixel
// the whole picture. A release of another picture stays another picture.
TEST_F(Stitch, PartsOfAnEarlierReleaseOfThePictureJoin) {
  const Rect top{0, 0, 24, 6}, bottom{0, 6, 24, 8};
  const PngFile whole = draw("24x14", "1", "8", nullptr, "whole.png");
  draw("24x14", "1", "8", &top, "top.png");
  draw("24x14", "1", "8", &bottom, "bottom.png");
  const std::string thisRelease = HOLLOW_VERSION;
  ASSERT_NE(thisRelease, "1.0.0");
  struct Row {
    const char* release;  // the top part's, in its tag and its Software text
    int exitCode;
  } rows[] = {{"1.0.0", 0}, {"0.9.0", 1}, {"2.0.0", 1}};
  for (const Row& row : rows) {
    spit(dir_ / "earlier.png", retextedPng(slurp(dir_ / "top.png"), thisRelease, row.release));
    ASSERT_EQ(hollow::test::readPngFile((dir_ / "earlier.png").string()).text["hollow picture"],
              tagText(24, 14, top).replace(tagText(24, 14, top).find(thisRelease), thisRelease.size(), row.release));
    for (const std::vector<std::string>& order :
         {std::vector<std::string>{"earlier.png", "bottom.png"}, std::vector<std::string>{"bottom.png", "earlier.png"}}) {
      const StillRun run = stitch({"--output", "joined.png", order[0], order[1]});
      EXPECT_EQ(run.exitCode, row.exitCode) << row.release << ": " << run.err;
      if (row.exitCode == 0)
        EXPECT_EQ(hollow::test::differingSamples(whole, hollow::test::readPngFile((dir_ / "joined.png").string())), 0)
            << row.release;
      else
        EXPECT_NE(run.err.find(std::string("by version ") + row.release), std::string::npos) << run.err;
      fs::remove(dir_ / "joined.png");
    }
  }
}

// Parts made here chunk by chunk from the still's samples, each differing
// from the still's own part only in what its row of the table says. Joined,
// giving the still's whole picture byte for byte, as the PNG format allows:
// the tag as zTXt or iTXt, or the same tag twice; the image data split into
// chunks of any size (a few bytes, so that the zlib stream's end is split
// too), with empty ones among them or after them; a chunk no program here
// knows, if it is ancillary. Refused (exit 1, the file and the fault named,
// nothing written, and quickly), as the format or the still's parts forbid:
// two different tags, before or after the image data; a tag that holds a
// control character or cannot be read; a damaged chunk; a chunk before the
// header, between the image data chunks, or after the end; an unknown
// critical chunk; a text chunk of a compression method PNG does not define,
// with bytes after its zlib stream or a keyword PNG does not allow (a space
// at its start, more than 79 bytes); a Software text with a control
// character or a NUL; image data past the last row (2 GB of it, a row, a few
// bytes, a chunk), cut short before its stream's end, or with a wrong check
// value. Whatever a part holds, what is said is printable text.
TEST_F(Stitch, PartsWithDoubtfulTagsOrImageDataAreRefused) {
  const Rect top{0, 0, 24, 6}, bottom{0, 6, 24, 8};
  PngFile whole = draw("24x14", "1", "8", nullptr, "whole.png");
  draw("24x14", "1", "8", &top, "top.png");
  const std::string software = plainText("Software", whole.text["Software"]);
  const std::string tag = tagText(24, 14, bottom), otherTag = tagText(24, 14, {0, 0, 24, 14});
  const std::string tagChunk = plainText("hollow picture", tag);
  const std::string samples = rowsOf(whole, bottom);
  const std::string image = compressed(samples);
  auto part = [&](const std::vector<std::string>& before, const std::string& data = "",
                  const std::vector<std::string>& after = {}, size_t imageChunk = 8192) {
    return pngFile(bottom.width, bottom.height, before, data.empty() ? image : data, after, imageChunk);
  };
  const std::string plain = part({software, tagChunk});
  // One more row than the header says, at the stream's end.
  const std::string oneRowMore = compressed(samples + samples.substr(0, 1 + 3 * bottom.width));
  // About 2 GB of zeros past the last row, in some 2 MB.
  constexpr std::uint64_t kManyZeros = std::uint64_t{2} << 30;
  const std::string bomb = zlibWithZeros(samples, kManyZeros);
  ASSERT_LT(bomb.size(), size_t{3} << 20);
  // The Software chunk with its check sum's last byte changed.
  std::string damagedSoftware = software;
  damagedSoftware.back() ^= 0x01;
  // The stream's last four bytes are its check value (Adler-32 of the rows).
  const std::string uncheckedImage = image.substr(0, image.size() - 2);
  std::string wronglyChecked = image;
  wronglyChecked.back() ^= 0x01;
  // The image data's chunks, to put others between them.
  const std::string firstHalf = imageChunks(image.substr(0, image.size() / 2));
  const std::string secondHalf = imageChunks(image.substr(image.size() / 2));
  // A tag that would set a terminal's title and clear its screen.
  const std::string hostileTag = tag + "\x1b]0;owned\x07\x1b[2J";
  const std::string zippedTagThenMore = std::string("hollow picture") + '\0' + '\0' + compressed(tag) + "more";

  namespace parts = hollow::picture;  // the parts' message families
  struct Row {
    const char* name;
    std::string file;
    const char* says;  // nullptr: it is joined
    std::vector<hollow::command::MessageForm> families = {};
  };
  const Row rows[] = {
      {"plain.png", plain, nullptr},
      {"twice.png", part({software, tagChunk, tagChunk}), nullptr},
      {"zipped.png", part({software, zippedText("hollow picture", tag)}), nullptr},
      {"international.png", part({software, internationalText("hollow picture", tag, false)}), nullptr},
      {"zipped-international.png", part({software, internationalText("hollow picture", tag, true)}), nullptr},
      {"three-byte-chunks.png", part({software, tagChunk}, "", {}, 3), nullptr},
      {"one-byte-chunks.png", part({software, tagChunk}, "", {}, 1), nullptr},
      {"empty-chunk-after.png", part({software, tagChunk}, "", {pngChunk("IDAT", "")}), nullptr},
      {"empty-chunks-between.png",
       kPngSignature + headerChunk(24, 8) + software + tagChunk + pngChunk("IDAT", "") + firstHalf +
           pngChunk("IDAT", "") + pngChunk("IDAT", "") + secondHalf + pngChunk("IEND", ""),
       nullptr},
      {"unknown-ancillary.png", part({software, pngChunk("prIv", "notes"), tagChunk}, "", {pngChunk("prIv", "")}),
       nullptr},
      {"tag-after.png", part({software, tagChunk}, "", {plainText("hollow picture", otherTag)}),
       "'tag-after.png' is not a part drawn by hollow-still --region: it holds two different picture tags"},
      {"two-tags.png", part({software, tagChunk, plainText("hollow picture", otherTag)}),
       "'two-tags.png' is not a part drawn by hollow-still --region: it holds two different picture tags"},
      {"two-kinds.png", part({software, tagChunk, zippedText("hollow picture", otherTag)}),
       "'two-kinds.png' is not a part drawn by hollow-still --region: it holds two different picture tags"},
      {"nul.png", part({software, plainText("hollow picture", tag + '\0' + " region=0,0,24,14")}),
       "'nul.png' is not a part drawn by hollow-still --region: its picture tag '"},
      {"zipped-nul.png", part({software, zippedText("hollow picture", tag + '\0')}),
       "'zipped-nul.png' is not a part drawn by hollow-still --region: its picture tag '"},
      {"hostile-tag.png", part({software, plainText("hollow picture", hostileTag)}), "",
       {parts::kNotAPart, parts::kTagNotAscii}},
      {"broken-zip.png", part({software, pngChunk("zTXt", std::string("hollow picture") + '\0' + '\0' + "not zlib")}),
       "'broken-zip.png' is not a part drawn by hollow-still --region: its picture tag cannot be read",
       {parts::kTextNotZlib}},
      {"zip-then-more.png", part({software, pngChunk("zTXt", zippedTagThenMore)}), "",
       {parts::kNotAPart, parts::kTagUnreadable, parts::kTextPastStreamEnd}},
      {"method-7.png", part({software, internationalText("hollow picture", tag, false, 7)}), "",
       {parts::kNotAPart, parts::kTagUnreadable, parts::kUnknownMethod}},
      {"comment-method-7.png", part({software, tagChunk, internationalText("Comment", "hello", false, 7)}), "",
       {parts::kPartDamaged, parts::kTextBroken, parts::kUnknownMethod}},
      {"zipped-method-1.png", part({software, tagChunk, pngChunk("zTXt", std::string("Comment") + '\0' + '\1' + "x")}),
       "", {parts::kPartDamaged, parts::kTextBroken, parts::kUnknownMethod}},
      {"spaced-keyword.png", part({software, tagChunk, plainText(" Comment", "hello")}), "",
       {parts::kPartDamaged, parts::kKeywordCharacters}},
      {"long-keyword.png", part({software, tagChunk, plainText(std::string(80, 'k'), "hello")}), "",
       {parts::kPartDamaged, parts::kKeywordLength}},
      {"hostile-software.png", part({plainText("Software", "hollow-still\x1b[2J"), tagChunk}), "",
       {parts::kNotAPart, parts::kSoftwareNotAscii}},
      {"nul-software.png", part({plainText("Software", std::string("hollow-still\0 1.0.0", 19)), tagChunk}), "",
       {parts::kPartDamaged, parts::kTextHoldsNul}},
      {"damaged-text.png", part({damagedSoftware, tagChunk}),
       "the part 'damaged-text.png' is damaged: tEXt: CRC error"},
      {"tag-before-header.png", kPngSignature + tagChunk + plain.substr(kPngSignature.size()), "",
       {parts::kPartDamaged, parts::kFirstChunk}},
      {"unknown-critical.png", part({software, tagChunk, pngChunk("PrIv", "")}), "",
       {parts::kNotAPart, parts::kUnknownCritical}},
      {"split-image.png",
       kPngSignature + headerChunk(24, 8) + software + tagChunk + firstHalf + plainText("Comment", "between") +
           secondHalf + pngChunk("IEND", ""),
       "", {parts::kPartDamaged, parts::kImageDataStops}},
      {"split-after-stream.png", part({software, tagChunk}, "", {plainText("Comment", "then"), pngChunk("IDAT", "")}),
       "", {parts::kPartDamaged, parts::kImageDataSplit}},
      {"bytes-after-end.png", plain + "more", "", {parts::kPartDamaged, parts::kAfterEnd}},
      {"image-after-end.png", plain + pngChunk("IDAT", image), "", {parts::kPartDamaged, parts::kAfterEnd}},
      {"tag-after-end.png", plain + plainText("hollow picture", otherTag), "", {parts::kPartDamaged, parts::kAfterEnd}},
      {"bomb.png", part({software, tagChunk}, bomb),
       "the part 'bomb.png' is damaged: its image data goes on past its last row"},
      {"row-more.png", part({software, tagChunk}, oneRowMore), "the part 'row-more.png' is damaged: ",
       {parts::kPastLastRow}},
      {"stream-more.png", part({software, tagChunk}, image + "more"), "the part 'stream-more.png' is damaged: ",
       {parts::kPastStreamEnd}},
      {"chunk-more.png", part({software, tagChunk}, "", {pngChunk("IDAT", image)}),
       "the part 'chunk-more.png' is damaged: ", {parts::kPastStreamEnd}},
      {"unchecked.png", part({software, tagChunk}, uncheckedImage), "", {parts::kPartDamaged, parts::kStreamCut}},
      {"unchecked-small-chunks.png", part({software, tagChunk}, uncheckedImage, {}, 3), "",
       {parts::kPartDamaged, parts::kStreamCut}},
      {"wrongly-checked.png", part({software, tagChunk}, wronglyChecked, {}, 3), "",
       {parts::kPartDamaged, parts::kImageDataBroken}},
  };
  for (const Row& row : rows) {
    spit(dir_ / "joined.png", "previous");
    spit(dir_ / row.name, row.file);
    StillRun run =
        measuredRun(HOLLOW_STITCH, {"--output", "joined.png", "top.png", row.name}, dir_, logs_ / "err");
    if (!row.says) {
      EXPECT_EQ(run.exitCode, 0) << row.name << ": " << run.err;
      EXPECT_TRUE(slurp(dir_ / "joined.png") == slurp(dir_ / "whole.png")) << row.name;
      continue;
    }
    EXPECT_EQ(run.exitCode, 1) << row.name << ": " << run.err;
    EXPECT_NE(run.err.find(row.says), std::string::npos) << row.name << " said: " << run.err;
    for (const hollow::command::MessageForm& family : row.families)
      EXPECT_TRUE(says(run.err, family)) << row.name << " is not " << family.name << ": " << run.err;
    EXPECT_NE(run.err.find("Draw that part again with hollow-still --region"), std::string::npos) << run.err;
    EXPECT_EQ(hollow::command::printable(run.err.substr(0, run.err.size() - 1)) + "\n", run.err)
        << row.name << " printed a byte a terminal acts on";
    EXPECT_TRUE(slurp(dir_ / "joined.png") == "previous") << row.name;
    // Inflating all of the 2 GB takes seconds; stopping at the last row, a blink.
    EXPECT_LT(run.seconds, 2.0) << row.name;
  }
  for (const std::string& name : left()) EXPECT_EQ(name.find("joined.png."), std::string::npos) << "left " << name;
}

// A part must be a regular file, and one that is not is refused before a byte
// of it is read, exit 1, naming it and what it is: a FIFO with no writer (the
// join and --verify would wait for one for ever), a pipe holding a whole part
// (as `<(cat part.png)` passes one, read once for its tag and then never
// again), a folder, a device and a socket. Nothing is written.
TEST_F(Stitch, PartsThatAreNotFilesAreRefusedAtOnce) {
  const Rect top{0, 0, 24, 6}, bottom{0, 6, 24, 8};
  draw("24x14", "1", "8", &top, "top.png");
  draw("24x14", "1", "8", &bottom, "bottom.png");
  ASSERT_EQ(mkfifo((dir_ / "fifo.png").c_str(), 0600), 0);
  fs::create_directory(dir_ / "folder.png");
  const int listening = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string socketPath = (dir_ / "socket.png").string();
  ASSERT_LT(socketPath.size(), sizeof address.sun_path);
  socketPath.copy(address.sun_path, socketPath.size());
  ASSERT_EQ(bind(listening, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
  // The pipe's reading end is the stitcher's too; its writing end stays here.
  int pipeEnds[2];
  ASSERT_EQ(pipe2(pipeEnds, O_CLOEXEC), 0);
  ASSERT_EQ(fcntl(pipeEnds[0], F_SETFD, 0), 0);
  const std::string bottomBytes = slurp(dir_ / "bottom.png");
  ASSERT_LT(bottomBytes.size(), size_t{PIPE_BUF} * 8);  // fits in the pipe without a reader
  ASSERT_EQ(write(pipeEnds[1], bottomBytes.data(), bottomBytes.size()), static_cast<ssize_t>(bottomBytes.size()));
  const std::string piped = "/dev/fd/" + std::to_string(pipeEnds[0]);

  namespace parts = hollow::picture;
  struct Row {
    std::vector<std::string> arguments;
    hollow::command::MessageForm kind;
  };
  const Row rows[] = {
      {{"--output", "joined.png", "top.png", "fifo.png"}, parts::kKindPipe},
      {{"--verify", "fifo.png"}, parts::kKindPipe},
      {{"--output", "joined.png", "top.png", piped}, parts::kKindPipe},
      {{"--verify", piped}, parts::kKindPipe},
      {{"--output", "joined.png", "top.png", "folder.png"}, parts::kKindFolder},
      {{"--output", "joined.png", "top.png", "/dev/null"}, parts::kKindDevice},
      {{"--output", "joined.png", "top.png", "socket.png"}, parts::kKindSocket},
  };
  constexpr double kAtOnce = 10.0;
  for (const Row& row : rows) {
    spit(dir_ / "joined.png", "previous");
    const std::string named = row.arguments.back();
    StartedStill started(dir_, logs_, row.arguments, "run", {}, HOLLOW_STITCH);
    started.waitForStderr("a line it never says", kAtOnce);  // returns once it ends
    kill(started.pid(), SIGKILL);                             // a zombie by now, unless it hangs
    const StillRun run = started.wait();
    ASSERT_EQ(run.signal, 0) << named << " made the stitcher wait " << kAtOnce << " s, said: " << run.err;
    EXPECT_EQ(run.exitCode, 1) << named << ": " << run.err;
    EXPECT_TRUE(says(run.err, parts::kPartNotAFile)) << named << " said: " << run.err;
    EXPECT_NE(run.err.find("the part '" + named + "' is " + row.kind.text + ", not a regular file"), std::string::npos)
        << named << " said: " << run.err;
    EXPECT_EQ(slurp(dir_ / "joined.png"), "previous") << named;
  }
  close(pipeEnds[0]);
  close(pipeEnds[1]);
  close(listening);
  EXPECT_EQ(left(), (std::vector<std::string>{"bottom.png", "fifo.png", "folder.png", "joined.png", "socket.png",
                                              "top.png"}));
}

// Memory that runs out while a part is read says so, and blames no part: a
// part with a 7 MB comment (as large a chunk as libpng takes) is joined under
// a limit on the address space just above what the same part with a short
// comment needs, found here by halving. Exit 1, nothing left, and no word
// that the part is damaged or should be drawn again.
TEST_F(Stitch, OutOfMemoryIsNotBlamedOnThePart) {
  const Rect top{0, 0, 24, 6}, bottom{0, 6, 24, 8};
  PngFile whole = draw("24x14", "1", "8", nullptr, "whole.png");
  draw("24x14", "1", "8", &top, "top.png");
  const std::string software = plainText("Software", whole.text["Software"]);
  const std::string tag = plainText("hollow picture", tagText(24, 14, bottom));
  const std::string image = compressed(rowsOf(whole, bottom));
  spit(dir_ / "short.png", pngFile(24, 8, {software, tag, plainText("Comment", "short")}, image));
  {
    // Written a piece at a time: a child's peak memory as measured counts
    // this process's at its start, which must stay small for the tests after.
    std::ofstream file(dir_ / "long.png", std::ios::binary);
    file << kPngSignature << headerChunk(24, 8) << software << tag;
    constexpr size_t kLong = 7'000'000, kPiece = 1 << 16;
    const std::string start = std::string("tEXt") + "Comment" + '\0', piece(kPiece, 'c');
    uLong crc = crc32(0, reinterpret_cast<const Bytef*>(start.data()), static_cast<uInt>(start.size()));
    file << bigEndian32(static_cast<std::uint32_t>(start.size() - 4 + kLong)) << start;
    for (size_t done = 0; done < kLong; done += kPiece) {
      const size_t size = std::min(kPiece, kLong - done);
      file.write(piece.data(), static_cast<std::streamsize>(size));
      crc = crc32(crc, reinterpret_cast<const Bytef*>(piece.data()), static_cast<uInt>(size));
    }
    file << bigEndian32(static_cast<std::uint32_t>(crc)) << imageChunks(image) << pngChunk("IEND", "");
  }
  auto joinUnder = [&](const std::string& part, long long bytes) {
    fs::remove(dir_ / "joined.png");
    return StartedStill(dir_, logs_, {"--as=" + std::to_string(bytes), HOLLOW_STITCH, "--output", "joined.png",
                                      "top.png", part},
                        "run", {}, "/usr/bin/prlimit")
        .wait();
  };
  // The least address space (to 256 KB) in which the short comment's part joins.
  long long fails = 1 << 20, joins = 1LL << 30;
  ASSERT_EQ(joinUnder("short.png", joins).exitCode, 0) << "1 GB is room enough";
  while (joins - fails > (256 << 10)) {
    const long long middle = (fails + joins) / 2;
    (joinUnder("short.png", middle).exitCode == 0 ? joins : fails) = middle;
  }
  const StillRun run = joinUnder("long.png", joins + (1 << 20));
  EXPECT_EQ(run.exitCode, 1) << run.err;
  EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
  EXPECT_TRUE(hollow::test::says(run.err, hollow::command::kOutOfMemory)) << run.err;
  EXPECT_EQ(run.err.find("long.png"), std::string::npos) << run.err;
  EXPECT_EQ(run.err.find("Draw that part again"), std::string::npos) << run.err;
  EXPECT_FALSE(fs::exists(dir_ / "joined.png"));
  for (const std::string& name : left()) EXPECT_EQ(name.find("joined.png."), std::string::npos) << "left " << name;
  std::printf("a part with a short comment joins in %lld KB of address space\n", joins >> 10);
}

// More parts than files may be open: 4,000 strips a pixel wide, each crossing
// every row, stitched under the usual limits of a shell (here 256 files) into
// the very file one still run writes.
TEST_F(Stitch, FourThousandStripsNeedFewFilesOpen) {
  constexpr int kWidth = 4000, kHeight = 8;
  PngFile whole = draw(std::to_string(kWidth) + "x" + std::to_string(kHeight), "1", "8", nullptr, "whole.png");
  ASSERT_EQ(whole.width, kWidth);
  const std::string software = plainText("Software", whole.text["Software"]);
  std::vector<std::string> arguments = {"--output", "joined.png"};
  for (int x = 0; x < kWidth; ++x) {
    const Rect strip{x, 0, 1, kHeight};
    const std::string name = "strip-" + std::to_string(x) + ".png";
    spit(dir_ / name, pngFile(1, kHeight, {software, plainText("hollow picture", tagText(kWidth, kHeight, strip))},
                              compressed(rowsOf(whole, strip))));
    arguments.push_back(name);
  }
  StillRun run = measuredRun(HOLLOW_STITCH, arguments, dir_, logs_ / "err", 256);
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_TRUE(slurp(dir_ / "joined.png") == slurp(dir_ / "whole.png"));
  EXPECT_LT(run.seconds, 30.0) << "4,000 strips of a small picture take seconds";
  std::printf("4000 strips of %dx%d: %.2f s, %ld KB\n", kWidth, kHeight, run.seconds, run.maxResidentKb);
}

// Parts read side by side while only some are open: 64 strips, at most 16
// files (so 8 parts at once), and the memory about the same for a picture ten times taller (whose
// rows alone hold 31 MB), the joined samples those of the parts.
TEST_F(Stitch, MemoryStaysTheSameWhateverTheHeight) {
  constexpr int kStrips = 64, kStripWidth = 8, kWidth = kStrips * kStripWidth;
  auto sample = [](int x, int y, int c) { return (x * 7 + y * 3 + c * 85) & 0xff; };
  long residentKb[2] = {};
  const int heights[2] = {2000, 20000};
  for (int h = 0; h < 2; ++h) {
    const int height = heights[h];
    std::vector<std::string> arguments = {"--output", "joined.png"};
    for (int i = 0; i < kStrips; ++i) {
      const Rect strip{i * kStripWidth, 0, kStripWidth, height};
      const std::string name = "strip-" + std::to_string(i) + ".png";
      spit(dir_ / name,
           pngFile(kStripWidth, height,
                   {plainText("Software", "hollow-still " HOLLOW_VERSION),
                    plainText("hollow picture", tagText(kWidth, height, strip))},
                   compressed(rgbRows(kStripWidth, height,
                                      [&](int x, int y, int c) { return sample(strip.x + x, y, c); }),
                              1)));
      arguments.push_back(name);
    }
    StillRun run = measuredRun(HOLLOW_STITCH, arguments, dir_, logs_ / "err", 16);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    residentKb[h] = run.maxResidentKb;
    PngFile joined = readPngFile((dir_ / "joined.png").string());
    ASSERT_EQ(joined.width, kWidth);
    ASSERT_EQ(joined.height, height);
    long differing = 0;
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < kWidth; ++x)
        for (int c = 0; c < 3; ++c) differing += joined.at(x, y, c) != sample(x, y, c);
    EXPECT_EQ(differing, 0) << height << " rows";
    std::printf("%d strips of %dx%d: %.2f s, %ld KB\n", kStrips, kWidth, height, run.seconds, run.maxResidentKb);
  }
  EXPECT_LT(residentKb[1], residentKb[0] + 8 * 1024) << "a picture ten times taller holds about the same memory";
}

// The joined file does not depend on the processors the stitcher may use
// (one, two or all of them, as taskset sets them: the threads it reads and
// compresses on), and holds the samples of the parts: a picture in two
// strips, and one of the widest rows there are (65535 pixels at 16 bits,
// a batch of the writer's each), whose join holds little memory.
TEST_F(Stitch, TheJoinedFileIsTheSameOnOneProcessorAsOnAll) {
  struct Row {
    int width, height, depth;
    int cut;  // where the second strip begins
  };
  const Row rows[] = {{600, 700, 8, 250}, {65535, 3, 16, 30000}};
  auto sample = [](int x, int y, int c, int depth) {
    const std::uint32_t mixed = static_cast<std::uint32_t>(x) * 2654435761u ^ static_cast<std::uint32_t>(y * 40503 + c);
    return depth == 8 ? static_cast<int>((x * 7 + y * 3 + c * 85 + (mixed >> 29)) & 0xff)
                      : static_cast<int>((x * 13 + y * 1000 + c * 20000 + (mixed >> 26)) & 0xffff);
  };
  for (const Row& row : rows) {
    const std::string picture = std::to_string(row.width) + "x" + std::to_string(row.height);
    const Rect strips[] = {{0, 0, row.cut, row.height}, {row.cut, 0, row.width - row.cut, row.height}};
    for (int s = 0; s < 2; ++s) {
      const Rect& strip = strips[s];
      std::string rows;  // unfiltered, big-endian at 16 bits
      for (int y = 0; y < strip.height; ++y) {
        rows += '\0';
        for (int x = 0; x < strip.width; ++x)
          for (int c = 0; c < 3; ++c) {
            const int v = sample(strip.x + x, y, c, row.depth);
            if (row.depth == 16) rows += static_cast<char>(v >> 8);
            rows += static_cast<char>(v & 0xff);
          }
      }
      const std::string tag = "size=" + picture + " region=" + strip.text() + " samples=1 depth=" +
                              std::to_string(row.depth) + " version=" HOLLOW_VERSION;
      const std::string header =
          pngChunk("IHDR", bigEndian32(strip.width) + bigEndian32(strip.height) +
                               std::string{static_cast<char>(row.depth), 2, 0, 0, 0});
      spit(dir_ / ("strip-" + std::to_string(s) + ".png"),
           kPngSignature + header + plainText("Software", "hollow-still " HOLLOW_VERSION) +
               plainText("hollow picture", tag) + imageChunks(compressed(rows, 1)) + pngChunk("IEND", ""));
    }
    std::string first;
    for (const char* processors : {"0", "0,1", ""}) {
      std::vector<std::string> arguments = {"--output", "joined.png", "strip-1.png", "strip-0.png"};
      if (*processors) arguments.insert(arguments.begin(), {"-c", processors, HOLLOW_STITCH});
      const StillRun run = measuredRun(*processors ? "/usr/bin/taskset" : HOLLOW_STITCH, arguments, dir_, logs_ / "err");
      const std::string on = picture + " on processors " + (*processors ? processors : "all");
      ASSERT_EQ(run.exitCode, 0) << on << ": " << run.err;
      const std::string bytes = slurp(dir_ / "joined.png");
      if (first.empty()) first = bytes;
      EXPECT_TRUE(bytes == first) << on << ": not the file joined on processor 0";
      EXPECT_LT(run.maxResidentKb, 64 * 1024) << on;
      std::printf("%s: %.2f s, %ld KB\n", on.c_str(), run.seconds, run.maxResidentKb);
      std::fflush(stdout);  // before the next run forks
    }
    const PngFile joined = readPngFile((dir_ / "joined.png").string());
    ASSERT_EQ(joined.width, row.width);
    ASSERT_EQ(joined.depth, row.depth);
    long differing = 0;
    for (int y = 0; y < row.height; ++y)
      for (int x = 0; x < row.width; ++x)
        for (int c = 0; c < 3; ++c) differing += joined.at(x, y, c) != sample(x, y, c, row.depth);
    EXPECT_EQ(differing, 0) << picture;
  }
}

// The coverage check of many parts in memory that grows with their count:
// 10,000 squares of 2x2 down the diagonal of a 10001x10001 picture, each
// overlapping the next by a pixel and leaving the rest of its rows bare.
// Row y is crossed by the squares at y - 1 and y: drawn twice at x = y, bare
// left of y - 1 and right of y + 1; no row is like the next, so nothing joins
// up and down. Gaps: 1 rectangle in each of rows 0, 1, 9999, 10000 and 2 in
// each of the 9,997 rows between (19,998); overlaps: one pixel in rows 1 to
// 9999.
TEST_F(Stitch, TheCoverageOfTenThousandPartsIsCheckedInLittleMemory) {
  constexpr int kParts = 10000, kSide = kParts + 1;
  std::vector<std::string> arguments = {"--output", "joined.png"};
  const std::string image = compressed(rgbRows(2, 2, [](int, int, int) { return 128; }));
  for (int i = 0; i < kParts; ++i) {
    const std::string name = "p" + std::to_string(i) + ".png";
    spit(dir_ / name, pngFile(2, 2, {plainText("hollow picture", tagText(kSide, kSide, {i, i, 2, 2}))}, image));
    arguments.push_back(name);
  }
  StillRun run = measuredRun(HOLLOW_STITCH, arguments, dir_, logs_ / "err");
  EXPECT_EQ(run.exitCode, 1) << run.err;
  EXPECT_NE(run.err.find("the parts do not cover the 10001x10001 picture exactly once (rectangles as X,Y,W,H): "
                         "missing 2,0,9999,1 3,1,9998,1 0,2,1,1 4,2,9997,1 0,3,2,1 5,3,9996,1 0,4,3,1 6,4,9995,1 "
                         "and 19990 more; drawn more than once 1,1,1,1 2,2,1,1 3,3,1,1 4,4,1,1 5,5,1,1 6,6,1,1 "
                         "7,7,1,1 8,8,1,1 and 9991 more. Nothing was written"),
            std::string::npos)
      << run.err;
  EXPECT_LE(run.maxResidentKb, 50 * 1024);
  std::printf("coverage of %d parts: %.2f s, %ld KB\n", kParts, run.seconds, run.maxResidentKb);
  EXPECT_FALSE(fs::exists(dir_ / "joined.png"));
}

// --check judges an output path as the join would and writes nothing;
// --verify reads parts through to their end and writes nothing.
TEST_F(Stitch, CheckAndVerifyOnlyJudge) {
  const Rect west{0, 0, 10, 14}, east{10, 0, 14, 14};
  draw("24x14", "1", "8", &west, "west.png");
  draw("24x14", "2", "16", &east, "east.png");
  std::string eastBytes = slurp(dir_ / "east.png");
  spit(dir_ / "cut.png", eastBytes.substr(0, eastBytes.size() - 20));
  spit(dir_ / "notes.png", "not a picture at all");
  spit(dir_ / "old.png", "previous");
  fs::create_directory(dir_ / "folder");
  struct Row {
    std::vector<std::string> arguments;
    int exitCode;
    const char* says;  // "" for nothing on stderr
  };
  const Row rows[] = {
      {{"--check", "--output", "new.png"}, 0, ""},
      {{"--check", "--output", "old.png"}, 0, ""},
      {{"--check", "--output", "folder"}, 2, "--output 'folder' is a folder"},
      {{"--check", "--output", "nowhere/new.png"}, 2, "the folder 'nowhere' does not exist"},
      {{"--check", "--output", ""}, 2, "--output needs a file name"},
      {{"--check"}, 2, "--check needs --output FILE"},
      {{"--check", "--output", "new.png", "west.png"}, 2, "--check takes no parts"},
      {{"--verify", "west.png", "east.png"}, 0, ""},
      {{"--verify", "west.png", "cut.png"}, 1, "the part 'cut.png' is truncated"},
      {{"--verify", "notes.png"}, 1, "'notes.png' is not a PNG"},
      {{"--verify", "absent.png"}, 1, "cannot read the part 'absent.png'"},
      {{"--verify"}, 2, "--verify needs the parts"},
      {{"--verify", "--output", "new.png", "west.png"}, 2, "--verify writes nothing"},
      {{"--check", "--verify", "--output", "new.png"}, 2, "give one"},
  };
  for (const Row& row : rows) {
    StillRun run = stitch(row.arguments);
    std::string named = row.arguments.back();
    EXPECT_EQ(run.exitCode, row.exitCode) << named << ": " << run.err;
    if (*row.says == '\0') EXPECT_EQ(run.err, "") << named;
    else EXPECT_NE(run.err.find(row.says), std::string::npos) << named << " said: " << run.err;
    EXPECT_EQ(run.out, "") << named;
  }
  EXPECT_EQ(slurp(dir_ / "old.png"), "previous");
  EXPECT_EQ(left(), (std::vector<std::string>{"cut.png", "east.png", "folder", "notes.png", "old.png", "west.png"}));
}

}  // namespace
