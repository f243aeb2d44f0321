// The still renderer as a user runs it: arguments, errors, files, pixels.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "png_image.h"
#include "probe.h"

namespace {

namespace fs = std::filesystem;

struct StillRun {
  int exitCode;
  std::string out, err;
};

class Still : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/hollow-still-test-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
  }
  void TearDown() override { fs::remove_all(dir_); }

  StillRun still(const std::string& arguments) const {
    std::string out = (dir_ / "stdout").string(), err = (dir_ / "stderr").string();
    std::string command = "cd '" + dir_.string() + "' && '" HOLLOW_STILL "' " + arguments + " > '" + out +
                          "' 2> '" + err + "'";
    int status = std::system(command.c_str());
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, slurp(out), slurp(err)};
  }
  static std::string slurp(const std::string& path) {
    std::ifstream f(path);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
  }
  // Files the test itself did not make.
  std::vector<std::string> picturesLeft() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir_)) {
      std::string name = entry.path().filename().string();
      if (name != "stdout" && name != "stderr") names.push_back(name);
    }
    return names;
  }
  fs::path dir_;
};

TEST_F(Still, HelpSaysHowToUseIt) {
  StillRun run = still("--help");
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_NE(run.out.find("--size WxH"), std::string::npos);
  EXPECT_NE(run.out.find("--output PATH"), std::string::npos);
  EXPECT_TRUE(picturesLeft().empty());
}

TEST_F(Still, BadArgumentsGetOneClearLineExitTwoAndNoFile) {
  struct Row { const char* arguments; const char* says; };
  const Row rows[] = {
      {"--size 0x90", "--size must be"},       {"--size 160x0", "--size must be"},
      {"--size -160x90", "--size must be"},    {"--size 160", "--size must be"},
      {"--size 160x", "--size must be"},       {"--size wide", "--size must be"},
      {"--size 1e3x90", "--size must be"},     {"--size 99999x90", "larger than this driver draws"},
      {"--size 160x90000", "larger than this driver draws"},
      {"--size", "needs a value"},             {"--frobnicate", "unknown argument"},
      {"--size 16x9 --output /nonexistent-directory/p.png", "cannot write"},
      {"--size 16x9 --output ''", "--output needs a file name"},
  };
  for (const Row& row : rows) {
    StillRun run = still(row.arguments);
    EXPECT_EQ(run.exitCode, 2) << row.arguments;
    EXPECT_EQ(run.err.rfind("hollow-still: ", 0), 0u) << row.arguments << " said: " << run.err;
    EXPECT_NE(run.err.find(row.says), std::string::npos) << row.arguments << " said: " << run.err;
    EXPECT_TRUE(picturesLeft().empty()) << row.arguments << " left a file behind";
  }
}

TEST_F(Still, WritesThePictureAtTheAskedSizeAndTheSamePixelsEveryTime) {
  StillRun first = still("--size 160x90 --output first.png");
  ASSERT_EQ(first.exitCode, 0) << first.err;
  EXPECT_NE(first.err.find("100% done"), std::string::npos) << "progress on stderr: " << first.err;
  StillRun second = still("--size 160x90 --output second.png");
  ASSERT_EQ(second.exitCode, 0) << second.err;
  hollow::test::RgbImage a = hollow::test::readPng((dir_ / "first.png").string());
  hollow::test::RgbImage b = hollow::test::readPng((dir_ / "second.png").string());
  EXPECT_EQ(a.width, 160);
  EXPECT_EQ(a.height, 90);
  EXPECT_EQ(hollow::test::compareImages(a, b).differingPixels, 0);
  std::vector<std::string> left = picturesLeft();
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::string>{"first.png", "second.png"})) << "no temporary file stays behind";
}

TEST_F(Still, DefaultNameIsPictureDotPng) {
  // The default size is the full picture; a tiny explicit size keeps this quick.
  StillRun run = still("--size 8x6");
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(picturesLeft(), std::vector<std::string>{"picture.png"});
}

// Each pixel of the file is what the program computes for that pixel centre,
// the bottom texture row at the bottom of the picture: the still's own
// submission in bands, its read-back and its row order, against a probe of
// renderPixel at every pixel centre.
TEST_F(Still, PixelsAreTheProgramsAtTheirCentresWithTheBottomRowLast) {
  const int width = 37, height = 23;  // not multiples of the band or tile size
  StillRun run = still("--size 37x23 --output small.png");
  ASSERT_EQ(run.exitCode, 0) << run.err;
  hollow::test::RgbImage picture = hollow::test::readPng((dir_ / "small.png").string());
  hollow::probe::Probe probe(hollow::probe::programSources(),
                             "vec4 c = vec4(0.0); renderPixel(c, a.xy); return clamp(c, 0.0, 1.0);");
  std::vector<hollow::probe::Case> cases;
  for (int row = 0; row < height; ++row)
    for (int x = 0; x < width; ++x) cases.push_back({{x + 0.5f, row + 0.5f, 0, 0}, {}});
  std::vector<hollow::probe::Vec4> colours = probe.run(cases, width, height);
  long mismatched = 0;
  for (int row = 0; row < height; ++row)
    for (int x = 0; x < width; ++x) {
      const hollow::probe::Vec4& c = colours[row * width + x];
      const unsigned char* p = picture.pixel(x, height - 1 - row);
      const float channel[3] = {c.x, c.y, c.z};
      for (int k = 0; k < 3; ++k)
        if (std::abs(p[k] - channel[k] * 255.0f) > 0.5f + 1e-3f) ++mismatched;
    }
  EXPECT_EQ(mismatched, 0);
}

}  // namespace
