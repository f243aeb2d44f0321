// hollow-still --check: the whole request judged as a draw would judge it,
// the driver's limits and the output's rules among them, with nothing drawn
// and nothing written: exit 0 and not a word where the draw would go ahead,
// else the very words and exit status of the draw.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "still_run.h"

namespace {

namespace fs = std::filesystem;
using hollow::test::quotedArguments;
using hollow::test::slurp;
using hollow::test::spit;
using hollow::test::StillFolder;
using hollow::test::StillRun;

using Check = StillFolder;

struct Request {
  std::vector<std::string> arguments;
  std::vector<std::string> environment;
};

std::vector<std::string> checked(const Request& request) {
  std::vector<std::string> arguments = request.arguments;
  arguments.push_back("--check");
  return arguments;
}

TEST_F(Check, ARequestTheDrawTakesPassesAndNothingIsDrawnOrWritten) {
  spit(dir_ / "old.png", "previous");
  ASSERT_EQ(mkfifo((dir_ / "pipe").c_str(), 0644), 0);
  const Request requests[] = {
      {{"--size", "64x36"}, {}},
      {{"--size", "64x36", "--samples", "2", "--depth", "16", "--region", "0,0,32,18", "--piece", "16x16", "--device",
        "0", "--output", "new.png"},
       {}},
      {{"--size", "64x36", "--tile", "64x8", "--device", "surfaceless", "--output", "old.png"}, {}},
      {{"--size", "64x36", "--host-tiles", "--output", "-"}, {"HOLLOW_SLICE_SAMPLES=0", "LP_NUM_THREADS=2"}},
      // A FIFO is written in place: checking it must not wait for a reader.
      {{"--size", "64x36", "--output", "pipe"}, {"HOLLOW_PROGRESS_SECONDS=0.5"}},
  };
  for (const Request& request : requests) {
    const std::string named = quotedArguments(checked(request));
    StillRun run = still(checked(request), request.environment);
    EXPECT_EQ(run.exitCode, 0) << named << " said: " << run.err;
    EXPECT_EQ(run.err, "") << named;
    EXPECT_EQ(run.out, "") << named;
  }
  EXPECT_EQ(left(), (std::vector<std::string>{"old.png", "pipe"}));
  EXPECT_EQ(slurp(dir_ / "old.png"), "previous");
  // What the check passed, the draw draws.
  StillRun draw = still(requests[1].arguments);
  EXPECT_EQ(draw.exitCode, 0) << draw.err;
  EXPECT_TRUE(fs::exists(dir_ / "new.png"));
}

// Each refusal the draw makes before it draws, --check makes in the same
// words with the same exit status; the draw leaves nothing either way.
TEST_F(Check, ARequestTheDrawRefusesIsRefusedInTheDrawsWords) {
  fs::create_directory(dir_ / "folder");
  spit(dir_ / "locked.png", "previous");
  fs::permissions(dir_ / "locked.png", fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  const Request requests[] = {
      // The driver's own limit, found only once the GL is started.
      {{"--size", "64x36", "--piece", "40000x8"}, {}},
      {{"--size", "64x36", "--samples", "2", "--host-tiles"}, {}},
      {{"--size", "64x36", "--piece", "64x8", "--host-tiles"}, {}},
      {{"--size", "64x36", "--device", "7"}, {}},
      {{"--size", "64x36", "--output", "folder"}, {}},
      {{"--size", "64x36", "--output", "missing/p.png"}, {}},
      {{"--size", "64x36", "--output", "locked.png"}, {}},
      {{"--size", "64x36", "--region", "60,0,8,8"}, {}},
      {{"--size", "64x36", "--samples", "17"}, {}},
      {{"--size", "64x36"}, {"HOLLOW_SLICE_SAMPLES=lots"}},
      {{"--size", "64x36"}, {"HOLLOW_PROGRESS_SECONDS=5s"}},
      {{"--size", "64x36"}, {"LP_NUM_THREADS=0x10"}},
      // A driver that does not start fails the draw (exit 1), and the check alike.
      {{"--size", "64x36"}, {"GALLIUM_DRIVER=nonsense"}},
  };
  for (const Request& request : requests) {
    const std::string named = quotedArguments(request.arguments);
    StillRun draw = still(request.arguments, request.environment);
    StillRun check = still(checked(request), request.environment);
    EXPECT_NE(draw.exitCode, 0) << named;
    EXPECT_EQ(check.exitCode, draw.exitCode) << named << ": the draw said " << draw.err << ", the check " << check.err;
    EXPECT_EQ(check.err, draw.err) << named;
    EXPECT_FALSE(check.err.empty()) << named;
    EXPECT_EQ(draw.err.find("drawing"), std::string::npos) << named << " drew: " << draw.err;
    EXPECT_EQ(left(), (std::vector<std::string>{"folder", "locked.png"})) << named;
  }
  EXPECT_EQ(slurp(dir_ / "locked.png"), "previous");
}

}  // namespace
