// The fast paths skip only work that adds nothing: the shipped program and the
// literal one (fast paths off) draw the same pixels, at sizes that are and are
// not multiples of 8.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "png_image.h"

namespace {

namespace fs = std::filesystem;

void render(const char* still, const std::string& size, const fs::path& output) {
  std::string command = std::string("'") + still + "' --size " + size + " --output '" + output.string() + "' 2> /dev/null";
  int status = std::system(command.c_str());
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << command;
}

TEST(FastPaths, DrawExactlyTheLiteralProgramsPixels) {
  const fs::path dir = fs::temp_directory_path() / ("hollow-fast-paths-" + std::to_string(getpid()));
  fs::create_directories(dir);
  for (const char* size : {"64x36", "53x31", "40x72"}) {
    SCOPED_TRACE(size);
    render(HOLLOW_STILL, size, dir / "fast.png");
    render(HOLLOW_STILL_LITERAL, size, dir / "literal.png");
    hollow::test::ImageDifference d = hollow::test::compareImages(hollow::test::readPng((dir / "fast.png").string()),
                                                                  hollow::test::readPng((dir / "literal.png").string()));
    EXPECT_EQ(d.differingPixels, 0) << "first at (" << d.firstX << ", " << d.firstY << ")";
  }
  fs::remove_all(dir);
}

}  // namespace
