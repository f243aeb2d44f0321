#include "display.h"

#include <cstdio>
#include <vector>

#include "errors.h"
#include "still_messages.h"

namespace hollow::still {

using command::fill;
using command::UsageError;

namespace {

// What --device calls the surfaceless platform, and the GPU given to the process.
constexpr char kSurfaceless[] = "surfaceless";
constexpr char kAssigned[] = "assigned";

// A display's renderer, started for it, or why it does not start.
template <typename... How>
std::string rendererOf(const How&... how) {
  try {
    return HeadlessGl(how...).renderer();
  } catch (const GlError& e) {
    return std::string("none, it does not initialise: ") + e.what();
  }
}

std::string deviceEntry(const EglDevice& device) {
  return "device " + std::to_string(device.index) + "\n  extensions: " +
         (device.extensions.empty() ? "none" : device.extensions) + "\n  render node: " +
         (device.renderNode.empty() ? "none" : device.renderNode) + "\n  renderer: " + rendererOf(device) + "\n";
}

std::string surfacelessEntry() {
  return std::string(kSurfaceless) + "\n  renderer: " + rendererOf(HeadlessGl::Surfaceless{}) + "\n";
}

// The GPU a batch system gave the process: never an error for a device that
// is not there, only where nothing at all starts.
std::unique_ptr<HeadlessGl> openAssigned() {
  const std::vector<EglDevice> devices = eglDevices();
  std::string failures = devices.empty() ? fill(kNoDevicesOffered, {}) : "";
  for (const AssignedCandidate& candidate : assignedOrder(devices, mayOpenRenderNode)) {
    try {
      auto gl = std::make_unique<HeadlessGl>(*candidate.device);
      gl->chosenBecause(candidate.why);
      return gl;
    } catch (const GlError& e) {
      std::fprintf(stderr, "hollow-still: %s\n", fill(kAssignedDoesNotStart, {e.what()}).c_str());
      failures += (failures.empty() ? "" : "; ") + std::string(e.what());
    }
  }
  try {
    return std::make_unique<HeadlessGl>(HeadlessGl::Surfaceless{});
  } catch (const GlError& e) {
    throw GlError(fill(kNothingStarts, {failures + "; " + e.what()}));
  }
}

}  // namespace

DisplayChoice chooseDisplay(const std::string& asked) {
  if (asked.empty()) return {DisplayChoice::Kind::kFirstThatStarts, {}};
  if (asked == kSurfaceless) return {DisplayChoice::Kind::kSurfaceless, {}};
  if (asked == kAssigned) return {DisplayChoice::Kind::kAssigned, {}};
  const std::vector<EglDevice> devices = eglDevices();
  if (devices.empty()) throw UsageError(fill(kNoDevicePlatform, {asked}));
  const EglDevice* device = findDevice(devices, asked);
  if (!device) {
    std::string known;
    for (const EglDevice& d : devices)
      known += (known.empty() ? "" : ", ") + std::to_string(d.index) + (d.renderNode.empty() ? "" : " (" + d.renderNode + ")");
    throw UsageError(fill(kNotADevice, {asked, known}));
  }
  return {DisplayChoice::Kind::kDevice, *device};
}

std::unique_ptr<HeadlessGl> openDisplay(const DisplayChoice& choice) {
  switch (choice.kind) {
    case DisplayChoice::Kind::kSurfaceless:
      return std::make_unique<HeadlessGl>(HeadlessGl::Surfaceless{});
    case DisplayChoice::Kind::kDevice:
      return std::make_unique<HeadlessGl>(choice.device);
    case DisplayChoice::Kind::kAssigned:
      return openAssigned();
    case DisplayChoice::Kind::kFirstThatStarts:
      break;
  }
  return std::make_unique<HeadlessGl>();
}

std::string displayList(const DisplayChoice& choice) {
  if (choice.kind == DisplayChoice::Kind::kDevice) return deviceEntry(choice.device);
  if (choice.kind == DisplayChoice::Kind::kSurfaceless) return surfacelessEntry();
  const std::vector<EglDevice> devices = eglDevices();
  std::string text = devices.empty() ? "no EGL devices: " + fill(kNoDevicesOffered, {}) + "\n" : "";
  for (const EglDevice& device : devices) text += deviceEntry(device);
  return text + surfacelessEntry();
}

}  // namespace hollow::still
