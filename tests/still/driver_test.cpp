// The GL driver fitted to an address-space limit (ulimit -v) before it
// starts: under a limit the still keeps one malloc arena and runs as many of
// the CPU driver's threads as fit, drawing the same bytes, or is refused in
// words before the driver starts; it never dies inside the driver.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "driver_setup.h"
#include "still_run.h"

namespace {

using hollow::driver::Process;
using hollow::driver::threadsThatFit;
using hollow::test::slurp;
using hollow::test::StartedStill;
using hollow::test::StillFolder;
using hollow::test::StillRun;

constexpr long long kMiB = 1LL << 20, kKiB = 1LL << 10;

// The rule's arithmetic, worked by hand: the driver's 288 MiB, the caller's
// own bytes, a stack and 32 KiB for each of the caller's own threads and
// Mesa's one, and two such threads for each of the driver's.
TEST(AddressSpace, ThreadsThatFitWorkedByHand) {
  const Process still{0, 1, 8 * kMiB};  // 8 MiB stacks: each driver thread 2 x 8.03125 = 16.0625 MiB
  const long long none = 288 * kMiB + 2 * (8 * kMiB + 32 * kKiB);  // 304.0625 MiB
  struct Row {
    long long limit;
    Process process;
    int wanted, fit;
  };
  const Row rows[] = {
      {none - 1, still, 15, -1},                        // not even the driver alone
      {none, still, 15, 0},                             // the driver on the calling thread
      {none + 16 * kMiB + 64 * kKiB - 1, still, 15, 0},  // a byte short of one thread
      {none + 16 * kMiB + 64 * kKiB, still, 15, 1},
      {1024 * kMiB, still, 15, 15},                     // 719.9375 MiB of room holds 44
      {1024 * kMiB, still, 64, 44},
      {500 * kMiB, {100 * kMiB, 1, 8 * kMiB}, 15, 5},   // 95.9375 MiB of room: 5 of 16.0625
      {300 * kMiB, {0, 1, 2 * kMiB}, 15, 1},            // 2 MiB stacks: 7.9375 MiB of room, 4.0625 each
  };
  for (const Row& row : rows)
    EXPECT_EQ(threadsThatFit(row.limit, row.process, row.wanted), row.fit) << row.limit << " bytes";
}

class Limited : public StillFolder {
 protected:
  // The still under `ulimit -v kilobytes`.
  StillRun limited(long kilobytes, const std::vector<std::string>& arguments,
                   const std::vector<std::string>& environment = {}) const {
    std::string command = "ulimit -v " + std::to_string(kilobytes) + " && exec '" HOLLOW_STILL "'";
    for (const std::string& a : arguments) command += " '" + a + "'";
    return StartedStill(dir_, logs_, {"-c", command}, "limited", environment, "/bin/bash").wait();
  }
};

// From 500 MB up, with every thread the driver would run (4 asked for, so
// that the machine's core count does not matter) the picture is the one
// drawn without a limit, byte for byte; so are the strips and the list.
TEST_F(Limited, UnderALimitThatHoldsTheDriverTheStillDrawsTheSameBytes) {
  StillRun free = still({"--size", "64x36", "--output", "free.png"}, {"LP_NUM_THREADS=4"});
  ASSERT_EQ(free.exitCode, 0) << free.err;
  const std::string bytes = slurp(dir_ / "free.png");
  for (long megabytes : {500L, 1000L, 2000L}) {
    StillRun run = limited(megabytes * 1024, {"--size", "64x36", "--output", "limited.png"}, {"LP_NUM_THREADS=4"});
    EXPECT_EQ(run.signal, 0) << megabytes << " MB";
    ASSERT_EQ(run.exitCode, 0) << megabytes << " MB: " << run.err;
    EXPECT_EQ(run.err.find("address-space limit"), std::string::npos) << "4 threads fit: " << run.err;
    EXPECT_TRUE(slurp(dir_ / "limited.png") == bytes) << megabytes << " MB";
  }
  // The driver's own default count, whatever this machine's cores.
  StillRun cores = limited(1000 * 1024, {"--size", "64x36", "--output", "cores.png"});
  ASSERT_EQ(cores.exitCode, 0) << cores.err;
  EXPECT_TRUE(slurp(dir_ / "cores.png") == bytes);
  StillRun strips = limited(1000 * 1024, {"--size", "64x36", "--strips", "3"});
  EXPECT_EQ(strips.exitCode, 0) << strips.err;
  EXPECT_EQ(strips.out, still({"--size", "64x36", "--strips", "3"}).out);
  StillRun list = limited(1000 * 1024, {"--list-devices"});
  EXPECT_EQ(list.exitCode, 0) << list.err;
  EXPECT_NE(list.out.find("renderer: llvmpipe"), std::string::npos) << list.out;
}

// Where fewer threads fit than the driver would run, it runs those that do
// (none at the least: it then draws on the calling thread) and says so; the
// bytes are the same.
TEST_F(Limited, UnderATighterLimitFewerThreadsDrawTheSameBytes) {
  StillRun free = still({"--size", "64x36", "--output", "free.png"});
  ASSERT_EQ(free.exitCode, 0) << free.err;
  struct Row {
    long kilobytes;
    const char* says;
  };
  // The still needs 304.06 MiB with none of the driver's threads (8 MiB
  // stacks), 16.06 MiB more for each.
  const Row rows[] = {
      {330 * 1024, "leaves room for 1 of the 4 threads the CPU driver would run: it runs 1, more slowly"},
      {310 * 1024, "leaves room for 0 of the 4 threads the CPU driver would run: it runs 0, more slowly"},
  };
  for (const Row& row : rows) {
    StillRun run = limited(row.kilobytes, {"--size", "64x36", "--output", "limited.png"}, {"LP_NUM_THREADS=4"});
    ASSERT_EQ(run.exitCode, 0) << row.kilobytes << " KB: " << run.err;
    EXPECT_EQ(run.err.rfind("hollow-still: the address-space limit (ulimit -v " + std::to_string(row.kilobytes) +
                                " KB) " + row.says + "; raise the limit for more\n",
                            0),
              0u)
        << run.err;
    EXPECT_TRUE(slurp(dir_ / "limited.png") == slurp(dir_ / "free.png")) << row.kilobytes << " KB";
  }
}

// Below what the driver needs even with none of its threads: refused in
// words, exit 1, before the driver starts, nothing left; --check says the same.
TEST_F(Limited, UnderALimitTheDriverCannotStartInTheStillIsRefusedInWords) {
  for (const std::vector<std::string>& arguments :
       {std::vector<std::string>{"--size", "64x36", "--output", "p.png"}, {"--size", "64x36", "--check"},
        {"--size", "64x36", "--strips", "2"}, {"--list-devices"}}) {
    const std::string named = hollow::test::quotedArguments(arguments);
    StillRun run = limited(200 * 1024, arguments);
    EXPECT_EQ(run.signal, 0) << named;
    EXPECT_EQ(run.exitCode, 1) << named << ": " << run.err;
    EXPECT_EQ(run.err.rfind("hollow-still: the address-space limit (ulimit -v 204800 KB) is below the ", 0), 0u)
        << named << " said: " << run.err;
    EXPECT_NE(run.err.find(" KB the GL driver needs here, even with none of its threads; raise it (ulimit -v "),
              std::string::npos)
        << run.err;
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    EXPECT_EQ(run.out, "") << named;
    EXPECT_TRUE(left().empty()) << named;
  }
}

}  // namespace
