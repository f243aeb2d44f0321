// --strips: the regions of vertical strips that cost the same to draw. The
// cost is the picture's scene evaluations and a fixed share a sample for its
// shading; the test counts the evaluations itself, pixel by pixel, with the
// counting form of the program drawn at the full size.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "cost_measure.h"
#include "counting_program_text.h"
#include "headless_gl.h"
#include "still_run.h"
#include "variants.h"

namespace {

using hollow::test::StillFolder;
using hollow::test::StillRun;

using Strips = StillFolder;

struct Strip {
  int x, width;
};

// The strips that `out` lists, checked to be "X,0,W,H" lines of the given height.
std::vector<Strip> parseStrips(const std::string& out, int height) {
  std::vector<Strip> strips;
  std::istringstream lines(out);
  std::string line;
  while (std::getline(lines, line)) {
    Strip s{};
    int y = -1, h = -1;
    char tail = 0;
    EXPECT_EQ(std::sscanf(line.c_str(), "%d,%d,%d,%d%c", &s.x, &y, &s.width, &h, &tail), 4) << line;
    EXPECT_EQ(y, 0) << line;
    EXPECT_EQ(h, height) << line;
    strips.push_back(s);
  }
  return strips;
}

// Each pixel's scene evaluations and its shading's share, summed down each
// column of the picture.
std::vector<double> evaluationsByColumn(int width, int height) {
  hollow::HeadlessGl gl;
  GLuint program = hollow::buildFragmentProgram(hollowCountingProgramText);
  hollow::RenderTarget target(width, height, GL_RGBA32F);
  glClampColor(GL_CLAMP_READ_COLOR, GL_FALSE);
  glUseProgram(program);
  glUniform2f(glGetUniformLocation(program, "R"), static_cast<float>(width), static_cast<float>(height));
  glUniform2f(glGetUniformLocation(program, hollow::kCostScaleUniform), 1.0f, 1.0f);
  glRectf(-1.0f, -1.0f, 1.0f, 1.0f);
  std::vector<float> counts(static_cast<size_t>(width) * height);
  glReadPixels(0, 0, width, height, GL_RED, GL_FLOAT, counts.data());
  glDeleteProgram(program);
  std::vector<double> columns(width, 0.0);
  for (size_t i = 0; i < counts.size(); ++i) columns[i % width] += counts[i] + hollow::still::kShadingEvaluations;
  return columns;
}

TEST_F(Strips, CoverThePictureExactlyInOrderTheSameEveryRun) {
  for (int n : {1, 7, 160}) {
    StillRun run = still({"--size", "160x90", "--strips", std::to_string(n)});
    ASSERT_EQ(run.exitCode, 0) << n << ": " << run.err;
    const std::vector<Strip> strips = parseStrips(run.out, 90);
    ASSERT_EQ(strips.size(), static_cast<size_t>(n)) << run.out;
    int next = 0;
    for (const Strip& s : strips) {
      EXPECT_EQ(s.x, next) << n << " strips: each starts where the last ended\n" << run.out;
      EXPECT_GE(s.width, 1) << n << " strips\n" << run.out;
      next = s.x + s.width;
    }
    EXPECT_EQ(next, 160) << n << " strips end at the picture's right edge\n" << run.out;
    if (n == 1) EXPECT_EQ(run.out, "0,0,160,90\n");
    EXPECT_TRUE(left().empty()) << "nothing is drawn or written";
  }
  StillRun first = still({"--size", "160x90", "--samples", "2", "--strips", "7"});
  StillRun again = still({"--size", "160x90", "--samples", "2", "--strips", "7"});
  EXPECT_EQ(first.exitCode, 0) << first.err;
  EXPECT_EQ(again.out, first.out) << "the strips differ from one run to the next";
}

// Each cut is within half a column of where the cost splits evenly, so a
// strip's cost is within one column's of the mean; equal widths are not.
TEST_F(Strips, EachStripCostsTheSameWithinOneColumn) {
  constexpr int kWidth = 160, kHeight = 90, kStrips = 8;
  StillRun run = still({"--size", "160x90", "--strips", std::to_string(kStrips)});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  const std::vector<Strip> strips = parseStrips(run.out, kHeight);
  ASSERT_EQ(strips.size(), static_cast<size_t>(kStrips));
  const std::vector<double> columns = evaluationsByColumn(kWidth, kHeight);
  double total = 0;
  for (double c : columns) total += c;
  const double mean = total / kStrips, column = *std::max_element(columns.begin(), columns.end());
  auto costOf = [&](int x, int width) {
    double sum = 0;
    for (int c = x; c < x + width; ++c) sum += columns[c];
    return sum;
  };
  for (const Strip& s : strips)
    EXPECT_LE(std::abs(costOf(s.x, s.width) - mean), column)
        << "the strip at " << s.x << ", " << s.width << " wide, against a mean of " << mean << "\n" << run.out;
  double widestMiss = 0;
  for (int k = 0; k < kStrips; ++k) widestMiss = std::max(widestMiss, std::abs(costOf(k * kWidth / kStrips, kWidth / kStrips) - mean));
  EXPECT_GT(widestMiss, column) << "equal widths would pass this test as well: it would show nothing";
}

// --costs: the same strips, each with what it costs, which is the sum of
// its samples' evaluations and shading as the test counts them at the full
// size. At one sample a pixel the measure's grid has a cell a sample, so
// the two agree to the evaluation; at 2 x 2 its 135 rows stand for 180 rows
// of samples, each counted at its centre, which the test allows a
// hundredth for (the measured differences are 0.03 % here).
TEST_F(Strips, CostsAreEachStripsCountedEvaluations) {
  for (int samples : {1, 2}) {
    const std::vector<std::string> asked = {"--size", "160x90", "--samples", std::to_string(samples), "--strips", "5"};
    std::vector<std::string> withCosts = asked;
    withCosts.push_back("--costs");
    StillRun plain = still(asked), costed = still(withCosts);
    ASSERT_EQ(plain.exitCode, 0) << plain.err;
    ASSERT_EQ(costed.exitCode, 0) << costed.err;
    const std::vector<double> columns = evaluationsByColumn(160 * samples, 90 * samples);
    std::istringstream lines(costed.out);
    std::string line, regions;
    int count = 0;
    while (std::getline(lines, line)) {
      const size_t space = line.find(' ');
      ASSERT_NE(space, std::string::npos) << line;
      regions += line.substr(0, space) + "\n";
      Strip s{};
      ASSERT_EQ(std::sscanf(line.c_str(), "%d,0,%d,90", &s.x, &s.width), 2) << line;
      double expected = 0;
      for (int c = s.x * samples; c < (s.x + s.width) * samples; ++c) expected += columns[c];
      const double tolerance = samples == 1 ? 0.5 : expected / 100;
      EXPECT_NEAR(std::stod(line.substr(space + 1)), expected, tolerance) << samples << " samples: " << line;
      EXPECT_EQ(line.substr(space + 1).find_first_not_of("0123456789"), std::string::npos) << line;
      ++count;
    }
    EXPECT_EQ(count, 5) << costed.out;
    EXPECT_EQ(regions, plain.out) << "--costs changed the strips";
  }
  // One strip is the whole picture, measured all the same.
  StillRun one = still({"--size", "160x90", "--strips", "1", "--costs"});
  ASSERT_EQ(one.exitCode, 0) << one.err;
  double total = 0;
  for (double c : evaluationsByColumn(160, 90)) total += c;
  EXPECT_EQ(one.out.rfind("0,0,160,90 ", 0), 0u) << one.out;
  EXPECT_NEAR(std::stod(one.out.substr(11)), total, 0.5) << one.out;
}

TEST_F(Strips, ABadCountIsRefusedWithExitTwo) {
  struct Row {
    std::vector<std::string> arguments;
    const char* says;
  };
  const Row rows[] = {
      {{"--size", "160x90", "--strips", "0"}, "--strips must be a whole number from 1 to the picture's width, not '0'"},
      {{"--size", "160x90", "--strips", "161"}, "--strips 161 is more than the picture's width (160)"},
      {{"--size", "160x90", "--strips", "four"}, "--strips must be a whole number"},
      {{"--size", "160x90", "--strips", "-2"}, "--strips must be a whole number"},
      {{"--size", "160x90", "--strips", "2.5"}, "--strips must be a whole number"},
      {{"--size", "160x90", "--strips", ""}, "--strips must be a whole number"},
      {{"--size", "160x90", "--strips", "99999999999"}, "--strips must be a whole number"},
      {{"--size", "160x90", "--region", "0,0,80,90", "--strips", "2"}, "--strips cuts the whole picture"},
      {{"--strips"}, "--strips needs a value"},
      {{"--size", "160x90", "--costs"}, "--costs goes only with --strips"},
      {{"--size", "160x90", "--costs", "--check"}, "--costs goes only with --strips"},
  };
  for (const Row& row : rows) {
    const std::string arguments = hollow::test::quotedArguments(row.arguments);
    hollow::test::expectRefused(still(row.arguments), row.says, arguments);
    EXPECT_TRUE(left().empty()) << arguments << " left a file behind";
  }
}

}  // namespace
