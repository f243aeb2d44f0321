// Progress in a log while a piece is drawn: slices of a piece finish one after
// the other, so the share moves within a band, and lines come while a slice
// is drawn; the slices draw the same bytes as the piece whole.
// HOLLOW_SLICE_SAMPLES sets the slice and HOLLOW_PROGRESS_SECONDS the longest
// quiet in a log, so that a small picture shows what a large one would.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "still_run.h"

namespace {

using hollow::test::slurp;
using hollow::test::StillFolder;
using hollow::test::StillRun;

using Progress = StillFolder;

// The shares of the "N% done" lines, in their order.
std::vector<int> sharesDone(const std::string& log) {
  std::vector<int> shares;
  std::istringstream lines(log);
  std::string line;
  while (std::getline(lines, line)) {
    const size_t done = line.find("% done, ");
    if (done == std::string::npos) continue;
    const size_t from = line.rfind(' ', done) + 1;
    shares.push_back(std::stoi(line.substr(from, done - from)));
    EXPECT_NE(line.find(" left"), std::string::npos) << "an estimate of the rest: " << line;
  }
  return shares;
}

TEST_F(Progress, SlicesDrawTheSameBytesAsWholePieces) {
  struct Row {
    std::vector<std::string> arguments;
    const char* slice;  // samples a slice
  };
  // 160x90 samples hold 1,600 nine times: 9 slices of 10 rows; the 2x2
  // picture's 160x90 samples hold 2,000 seven times: slices of 13 rows; the
  // first 128x64 piece holds 4,096 twice: 2 slices of 32 rows.
  const Row rows[] = {
      {{"--size", "160x90"}, "1600"},
      {{"--size", "80x45", "--samples", "2", "--depth", "16"}, "2000"},
      {{"--size", "128x72", "--piece", "128x64"}, "4096"},
  };
  for (const Row& row : rows) {
    std::vector<std::string> whole = row.arguments, sliced = row.arguments;
    whole.insert(whole.end(), {"--output", "whole.png"});
    sliced.insert(sliced.end(), {"--output", "sliced.png"});
    StillRun a = still(whole, {"HOLLOW_SLICE_SAMPLES=0"});
    StillRun b = still(sliced, {std::string("HOLLOW_SLICE_SAMPLES=") + row.slice});
    ASSERT_EQ(a.exitCode, 0) << a.err;
    ASSERT_EQ(b.exitCode, 0) << b.err;
    const std::string wholeBytes = slurp(dir_ / "whole.png"), slicedBytes = slurp(dir_ / "sliced.png");
    EXPECT_FALSE(wholeBytes.empty());
    EXPECT_TRUE(wholeBytes == slicedBytes) << row.slice << " samples a slice changed the file";
  }
}

// One band of one piece, in nine slices: the share moves slice by slice (and
// lines while a slice is drawn repeat it).
TEST_F(Progress, TheShareMovesWithinOnePieceInALog) {
  StillRun run = still({"--size", "160x90", "--output", "p.png"},
                       {"HOLLOW_SLICE_SAMPLES=1600", "HOLLOW_PROGRESS_SECONDS=0.05"});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.err.find('\r'), std::string::npos) << run.err;
  const std::vector<int> shares = sharesDone(run.err);
  for (size_t i = 1; i < shares.size(); ++i) EXPECT_GE(shares[i], shares[i - 1]) << run.err;
  EXPECT_GE(std::set<int>(shares.begin(), shares.end()).size(), 3u) << "a line for most of the slices: " << run.err;
  // Each slice is 10 of the 90 rows: k slices are 100 k / 9 %, rounded down.
  const std::vector<int> ninths = {11, 22, 33, 44, 55, 66, 77, 88};
  for (int share : shares)
    EXPECT_NE(std::find(ninths.begin(), ninths.end(), share), ninths.end()) << share << "%: " << run.err;
  EXPECT_LT(shares.back(), 100) << "the last line says where the picture went, not 100%: " << run.err;
}

// A slice that takes longer than the longest quiet: lines still come.
TEST_F(Progress, LinesComeWhileASliceIsDrawn) {
  StillRun run = still({"--size", "320x180", "--output", "p.png"},
                       {"HOLLOW_SLICE_SAMPLES=0", "HOLLOW_PROGRESS_SECONDS=0.1"});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  size_t lines = 0;
  for (size_t at = run.err.find(": drawing, "); at != std::string::npos; at = run.err.find(": drawing, ", at + 1))
    ++lines;
  EXPECT_GE(lines, 2u) << "the piece took about half a second to draw here, lines are due every 0.1 s: " << run.err;
}

}  // namespace
