// Where the still draws: the devices of EGL's device platform, chosen by index
// or render node, and Mesa's surfaceless platform. This machine's Mesa offers
// one device, its software renderer (llvmpipe), which names no render node.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "still_run.h"

namespace {

using hollow::test::slurp;
using hollow::test::StillFolder;
using hollow::test::StillRun;

using Devices = StillFolder;

TEST_F(Devices, ListNamesEachDeviceItsExtensionsRenderNodeAndRenderer) {
  StillRun run = still({"--list-devices"});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.out.rfind("device 0\n  extensions: ", 0), 0u) << run.out;
  // Mesa's software device: its extension, no render node, llvmpipe once initialised.
  EXPECT_NE(run.out.find("EGL_MESA_device_software"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("\n  render node: none\n"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("\n  renderer: llvmpipe"), std::string::npos) << run.out;
  EXPECT_TRUE(run.err.empty()) << "the list goes to stdout: " << run.err;
  EXPECT_TRUE(left().empty()) << "nothing is drawn or written";
}

// The device, the default (the first device that initialises) and the
// surfaceless platform draw the same bytes, and each log names where it drew.
TEST_F(Devices, EveryWayToTheSoftwareRendererDrawsTheSameBytes) {
  struct Row {
    std::vector<std::string> choice;
    const char* on;
  };
  const Row rows[] = {
      {{}, ", EGL device 0\n"},
      {{"--device", "0"}, ", EGL device 0\n"},
      {{"--device", "surfaceless"}, ", EGL's surfaceless platform\n"},
  };
  std::string first;
  for (const Row& row : rows) {
    std::vector<std::string> arguments = {"--size", "64x36", "--output", "p.png"};
    arguments.insert(arguments.end(), row.choice.begin(), row.choice.end());
    StillRun run = still(arguments);
    ASSERT_EQ(run.exitCode, 0) << row.on << run.err;
    // Named first in the log, and again in its last line.
    const size_t line = run.err.find('\n') + 1;
    EXPECT_EQ(run.err.rfind("hollow-still: renderer llvmpipe", 0), 0u) << run.err;
    EXPECT_EQ(run.err.find(row.on), line - std::string(row.on).size()) << run.err;
    EXPECT_NE(run.err.find(" on llvmpipe"), std::string::npos) << run.err;
    EXPECT_EQ(run.err.substr(run.err.size() - std::string(row.on).size()), row.on) << run.err;
    const std::string bytes = slurp(dir_ / "p.png");
    if (first.empty()) first = bytes;
    EXPECT_TRUE(bytes == first) << "drawn" << row.on << " differs from the default's file";
  }
}

TEST_F(Devices, ADeviceThatIsNotThereIsRefusedWithExitTwoBeforeDrawing) {
  struct Row {
    const char* device;
    const char* says;
  };
  const Row rows[] = {
      {"1", "--device '1' is none of this machine's EGL devices: 0; hollow-still --list-devices lists them"},
      {"00", "--device '00' is none of"},
      {"-1", "--device '-1' is none of"},
      {"/dev/dri/renderD128", "--device '/dev/dri/renderD128' is none of"},
      {"gpu", "--device 'gpu' is none of"},
      {"", "--device needs an EGL device's index or render node"},
  };
  for (const Row& row : rows) {
    hollow::test::expectRefused(still({"--size", "16x9", "--device", row.device}), row.says,
                                std::string("--device '") + row.device + "'");
    EXPECT_TRUE(left().empty()) << row.device << " left a file behind";
  }
  hollow::test::expectRefused(still({"--device"}), "--device needs a value", "--device alone");
}

}  // namespace
