// Where the still draws: the devices of EGL's device platform, chosen by index
// or render node, and Mesa's surfaceless platform. This machine's Mesa offers
// one device, its software renderer (llvmpipe), which names no render node.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "egl_devices.h"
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
  // Last, the surfaceless platform, started like the devices to find its renderer.
  EXPECT_NE(run.out.find("\nsurfaceless\n  renderer: llvmpipe"), std::string::npos) << run.out;
  EXPECT_TRUE(run.err.empty()) << "the list goes to stdout: " << run.err;
  EXPECT_TRUE(left().empty()) << "nothing is drawn or written";
}

// With --device the list says only what that device or platform is.
TEST_F(Devices, ListWithADeviceListsOnlyIt) {
  StillRun device = still({"--list-devices", "--device", "0"});
  ASSERT_EQ(device.exitCode, 0) << device.err;
  EXPECT_EQ(device.out.rfind("device 0\n  extensions: ", 0), 0u) << device.out;
  EXPECT_EQ(device.out.find("surfaceless"), std::string::npos) << device.out;
  StillRun surfaceless = still({"--list-devices", "--device", "surfaceless"});
  ASSERT_EQ(surfaceless.exitCode, 0) << surfaceless.err;
  EXPECT_EQ(surfaceless.out.rfind("surfaceless\n  renderer: llvmpipe", 0), 0u) << surfaceless.out;
  EXPECT_EQ(std::count(surfaceless.out.begin(), surfaceless.out.end(), '\n'), 2) << surfaceless.out;
}

// The list claims only what it found by starting each device and the
// surfaceless platform: where they do not start, it says so and why.
TEST_F(Devices, ListSaysWhatDoesNotStartAndWhy) {
  StillRun broken = still({"--list-devices"}, {"GALLIUM_DRIVER=nonsense"});
  ASSERT_EQ(broken.exitCode, 0) << broken.err;
  EXPECT_NE(broken.out.find("device 0\n"), std::string::npos) << broken.out;
  EXPECT_NE(broken.out.find("\n  renderer: none, it does not initialise: EGL device 0: eglInitialize failed"),
            std::string::npos)
      << broken.out;
  EXPECT_NE(broken.out.find("\nsurfaceless\n  renderer: none, it does not initialise: EGL's surfaceless platform: "
                            "eglInitialize failed"),
            std::string::npos)
      << broken.out;
  // No EGL vendor: no devices, no surfaceless display, and no claim that the still draws anywhere.
  StillRun none = still({"--list-devices"}, {"__EGL_VENDOR_LIBRARY_FILENAMES=/nonexistent"});
  ASSERT_EQ(none.exitCode, 0) << none.err;
  EXPECT_EQ(none.out,
            "no EGL devices: this EGL offers no devices (it lacks EGL_EXT_device_enumeration or "
            "EGL_EXT_platform_device)\nsurfaceless\n  renderer: none, it does not initialise: EGL's surfaceless "
            "platform: there is no surfaceless EGL display: install Mesa's EGL (libegl-mesa0)\n");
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
      // No CUDA device and no render node here: the first device that starts, said so.
      {{"--device", "assigned"},
       ", EGL device 0 (the first that starts: none is CUDA device 0 or names a render node this process may open)\n"},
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
  // In every run: a draw, its check, strips (one strip, which needs no
  // measure, among them) and the list.
  const std::vector<std::vector<std::string>> runs = {
      {"--size", "16x9"}, {"--size", "16x9", "--check"}, {"--size", "16x9", "--strips", "1"},
      {"--size", "16x9", "--strips", "2"}, {"--list-devices"}};
  for (const Row& row : rows)
    for (const std::vector<std::string>& run : runs) {
      std::vector<std::string> arguments = run;
      arguments.insert(arguments.end(), {"--device", row.device});
      const std::string named = hollow::test::quotedArguments(arguments);
      hollow::test::expectRefused(still(arguments), row.says, named);
      EXPECT_TRUE(left().empty()) << named << " left a file behind";
    }
  hollow::test::expectRefused(still({"--device"}), "--device needs a value", "--device alone");
}

// The GPU a batch system gave the process: the order --device assigned tries
// the devices in, for devices as GPU servers' drivers describe them.
TEST(AssignedDevice, CudaDeviceZeroThenAnOpenRenderNodeThenEglsOrder) {
  using hollow::EglDevice;
  // Mesa's software device first (no CUDA, no render node), then two GPUs.
  auto devices = [](int cudaOfFirstGpu, int cudaOfSecondGpu) {
    return std::vector<EglDevice>{{0, nullptr, "EGL_MESA_device_software", "", -1},
                                  {1, nullptr, "EGL_NV_device_cuda", "/dev/dri/renderD128", cudaOfFirstGpu},
                                  {2, nullptr, "EGL_NV_device_cuda", "/dev/dri/renderD129", cudaOfSecondGpu}};
  };
  struct Row {
    const char* what;
    std::vector<EglDevice> devices;
    std::vector<std::string> openable;
    std::vector<int> order;  // the devices' indices, in the order tried
    const char* firstWhy;
  };
  const std::vector<Row> rows = {
      {"CUDA device 0 is the second GPU", devices(1, 0), {}, {2, 0, 1}, "CUDA device 0"},
      {"CUDA device 0 before an open render node", devices(0, 1), {"/dev/dri/renderD129"}, {1, 2, 0}, "CUDA device 0"},
      {"no CUDA; a cgroup leaves one node open", devices(-1, -1), {"/dev/dri/renderD129"}, {2, 0, 1},
       "its render node /dev/dri/renderD129"},
      {"no CUDA; every node open", devices(-1, -1), {"/dev/dri/renderD128", "/dev/dri/renderD129"}, {1, 2, 0},
       "its render node /dev/dri/renderD128"},
      {"nothing to go by: EGL's order", devices(-1, -1), {}, {0, 1, 2}, "the first that starts"},
      {"the software device alone", {{0, nullptr, "EGL_MESA_device_software", "", -1}}, {}, {0}, "the first that starts"},
      {"no devices", {}, {}, {}, ""},
  };
  for (const Row& row : rows) {
    auto mayOpen = [&](const std::string& node) {
      return std::find(row.openable.begin(), row.openable.end(), node) != row.openable.end();
    };
    const std::vector<hollow::AssignedCandidate> order = hollow::assignedOrder(row.devices, mayOpen);
    std::vector<int> indices;
    for (const hollow::AssignedCandidate& c : order) indices.push_back(c.device->index);
    EXPECT_EQ(indices, row.order) << row.what;
    if (!order.empty()) EXPECT_EQ(order.front().why.rfind(row.firstWhy, 0), 0u) << row.what << ": " << order.front().why;
  }
}

// Where nothing starts, each device tried is named, and then the platform.
TEST_F(Devices, AssignedNamesEachDeviceThatDoesNotStart) {
  StillRun broken = still({"--size", "16x9", "--device", "assigned", "--output", "p.png"}, {"GALLIUM_DRIVER=nonsense"});
  EXPECT_EQ(broken.exitCode, 1) << broken.err;
  EXPECT_NE(broken.err.find("hollow-still: --device assigned: EGL device 0: eglInitialize failed"), std::string::npos)
      << broken.err;
  EXPECT_NE(broken.err.find("; trying the next\n"), std::string::npos) << broken.err;
  EXPECT_NE(broken.err.find("no EGL display starts: EGL device 0: eglInitialize failed"), std::string::npos) << broken.err;
  EXPECT_NE(broken.err.find("EGL's surfaceless platform: eglInitialize failed"), std::string::npos) << broken.err;
  EXPECT_TRUE(left().empty()) << "nothing is written";
}

}  // namespace
