// Where the still draws: the EGL display --device asks for (a device of
// EGL's device platform by its index or render node, Mesa's surfaceless
// platform, the GPU a batch system gave the process, or where none is asked
// the first device that starts, else the surfaceless platform), and what
// --list-devices says about each.
#pragma once

#include <memory>
#include <string>

#include "egl_devices.h"
#include "headless_gl.h"

namespace hollow::still {

struct DisplayChoice {
  enum class Kind { kFirstThatStarts, kSurfaceless, kDevice, kAssigned } kind = Kind::kFirstThatStarts;
  EglDevice device;  // with kDevice
};

// What --device asks for ("" for none), checked against what this EGL
// offers without starting anything; throws UsageError where it is not there.
DisplayChoice chooseDisplay(const std::string& asked);

// The display chosen, started with a context current; throws GlError naming
// each attempt that failed. The assigned GPU is found as assignedOrder says,
// each device that does not start named on stderr, and its source says why
// it was taken; where none starts, the surfaceless platform.
std::unique_ptr<HeadlessGl> openDisplay(const DisplayChoice& choice);

// The devices (or the one chosen) with their extensions, render node and
// renderer, and the surfaceless platform with its renderer, each started to
// find it: what the still would draw on, and why not where it could not.
std::string displayList(const DisplayChoice& choice);

}  // namespace hollow::still
