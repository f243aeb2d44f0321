// The whole picture against the stored reference, made by this build on Mesa's
// llvmpipe. The reference is remade only on purpose, after a change that is
// meant to change the picture:
//
//   bash scripts/remake-reference
//
// then look at the new tests/picture/reference-192x108.png before committing it.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "png_image.h"

namespace {

namespace fs = std::filesystem;

TEST(Picture, MatchesTheStoredReferenceExactly) {
  const fs::path fresh = fs::path(HOLLOW_BINARY_DIR) / "picture-192x108.png";
  fs::remove(fresh);
  std::string command = "'" HOLLOW_STILL "' --size 192x108 --output '" + fresh.string() + "' 2> /dev/null";
  int status = std::system(command.c_str());
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << command;

  hollow::test::RgbImage reference = hollow::test::readPng(HOLLOW_REFERENCE_PICTURE);
  hollow::test::RgbImage picture = hollow::test::readPng(fresh.string());
  hollow::test::ImageDifference d = hollow::test::compareImages(reference, picture);
  EXPECT_EQ(d.differingPixels, 0) << d.differingPixels << " pixels differ, by up to " << d.largestChannelDifference
                                  << " levels, the first at (" << d.firstX << ", " << d.firstY << ") from the top left. "
                                  << "The new picture is " << fresh.string() << "; if the change is meant, remake "
                                  << "the reference with: bash scripts/remake-reference";
}

}  // namespace
