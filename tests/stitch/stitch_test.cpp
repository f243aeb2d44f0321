// Regions of the picture and the stitcher that joins them: a region is the
// same crop of the whole picture, byte for byte; the stitcher joins parts
// into the whole picture or refuses, naming what is wrong, and writes nothing.
#include <gtest/gtest.h>
#include <png.h>

#include <filesystem>
#include <string>

#include "png_image.h"
#include "still_run.h"

namespace {

namespace fs = std::filesystem;
using hollow::test::PngFile;
using hollow::test::slurp;
using hollow::test::spit;
using hollow::test::StillFolder;
using hollow::test::StillRun;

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
