// The commands under a limit of their address space (ulimit -v): where the
// memory suffices they answer and join as without it; where it runs out they
// say so, exit 1 and leave nothing, wherever in the work it runs out.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "command_messages.h"
#include "message_form.h"
#include "png_image.h"
#include "still_run.h"

namespace {

namespace fs = std::filesystem;
using hollow::test::StillFolder;
using hollow::test::StillRun;

const std::string kStill = "'" HOLLOW_STILL "'";
const std::string kStitch = "'" HOLLOW_STITCH "'";

class Memory : public StillFolder {
 protected:
  void SetUp() override {
    StillFolder::SetUp();
    ASSERT_EQ(still({"--size", "16x9", "--region", "0,0,16,9", "--output", "part.png"}).exitCode, 0);
  }
  // `command` in the folder, its address space limited to `kib` KiB.
  StillRun limited(long kib, const std::string& command) const {
    return run("/bin/bash", {"-c", "ulimit -v " + std::to_string(kib) + " && exec " + command});
  }
};

// 10 MB: a command's own threads need little stack, so it starts, answers
// and joins a part.
TEST_F(Memory, TenMegabytesAnswerAndJoin) {
  const std::string commands[] = {
      kStill + " --version",      kStill + " --help", kStitch + " --version", kStitch + " --help",
      kStitch + " --check --output joined.png", kStitch + " --verify part.png",
      kStitch + " --output joined.png part.png",
  };
  for (const std::string& command : commands) {
    const StillRun run = limited(10000, command);
    EXPECT_EQ(run.exitCode, 0) << command << ": ended by signal " << run.signal << ": " << run.err;
    EXPECT_EQ(run.err.find("terminate called"), std::string::npos) << command << ": " << run.err;
  }
  EXPECT_EQ(hollow::test::readPng((dir_ / "joined.png").string()).width, 16);
}

// From the least memory the program loads in (below it the system's loader
// refuses) up to enough for the join, in small steps: the memory runs out at
// a different place at each, and every run either writes the picture or ends
// with exit 1 and a message, no signal, nothing left but the part; memory
// refused to the command's own code is said as "out of memory".
TEST_F(Memory, RunningOutAnywhereIsAFailureThatLeavesNothing) {
  constexpr long kFrom = 3000, kStep = 50, kUpTo = 40000;
  long loads = kFrom;
  for (; loads < kUpTo; loads += kStep) {
    const StillRun run = limited(loads, kStitch + " --version");
    if (run.exitCode == 0 || run.exitCode == 1) break;
  }
  ASSERT_LT(loads, kUpTo) << "hollow-stitch --version never ended by itself";
  bool joined = false, saidOutOfMemory = false;
  for (long kib = loads; kib < loads + 2000 && !joined; kib += kStep) {
    const StillRun run = limited(kib, kStitch + " --output joined.png part.png");
    const std::string at = std::to_string(kib) + " KiB: ";
    joined = run.exitCode == 0;
    EXPECT_TRUE(run.exitCode == 0 || run.exitCode == 1) << at << "ended by signal " << run.signal << ": " << run.err;
    EXPECT_EQ(run.err.find("terminate called"), std::string::npos) << at << run.err;
    // The reason is the last line (libpng may have warned before it).
    const size_t lastLine = run.err.rfind('\n', run.err.size() - 2);
    if (run.exitCode == 1)
      EXPECT_EQ(run.err.compare(lastLine == std::string::npos ? 0 : lastLine + 1, 15, "hollow-stitch: "), 0) << at << run.err;
    saidOutOfMemory = saidOutOfMemory || hollow::test::says(run.err, hollow::command::kOutOfMemory);
    EXPECT_EQ(left(), joined ? (std::vector<std::string>{"joined.png", "part.png"}) : std::vector<std::string>{"part.png"})
        << at << run.err;
  }
  EXPECT_TRUE(joined) << "the join never had enough";
  EXPECT_TRUE(saidOutOfMemory) << "no run said it was out of memory";
}

}  // namespace
