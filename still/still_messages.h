// The families of what hollow-still says: its command line, the devices and
// the GL it draws on.
#pragma once

#include "message.h"

namespace hollow::still {

// The command line: a value that is wrong, options that do not go together.
#define HOLLOW_STILL_COMMAND_LINE_MESSAGES(X)                                                                   \
  X(kSizeWrong, "--size must be WIDTHxHEIGHT with two whole numbers from 1 to {}, such as 1920x1080, not '{}'")  \
  X(kSamplesWrong, "--samples must be a whole number from 1 to {}, not '{}'")                                    \
  X(kDepthWrong, "--depth must be 8 or 16, not '{}'")                                                            \
  X(kPieceWrong, "{} must be WIDTHxHEIGHT with two positive whole numbers, such as 4096x1024, not '{}'")         \
  X(kRegionWrong, "--region must be X,Y,WIDTH,HEIGHT with four whole numbers, such as 0,0,960,540, not '{}'")    \
  X(kRegionEmpty, "--region {} is empty; its width and height must be at least 1")                              \
  X(kRegionOutside, "--region {} reaches outside the {} picture")                                               \
  X(kStripsWrong, "--strips must be a whole number from 1 to the picture's width, not '{}'")                     \
  X(kStripsTooMany, "--strips {} is more than the picture's width ({}); a strip is at least one column")         \
  X(kDeviceEmpty, "--device needs an EGL device's index or render node, as --list-devices shows them")          \
  X(kOutputEmpty, "--output needs a file name")                                                                 \
  X(kTwoRuns, "{} and {} are two different runs; give one")                                                     \
  X(kNotInRun, "{} {}; it takes no {}")                                                                         \
  X(kGoesWith, "{} goes only with {}")

// The request against the driver it would be drawn on.
#define HOLLOW_STILL_DRIVER_MESSAGES(X)                                                                         \
  X(kPieceTooLarge, "{} {} is larger than this driver draws at once; the largest is {}")                       \
  X(kHostTilesOnePiece,                                                                                         \
    "--host-tiles draws the picture as the window host does, in one target: it needs one sample a pixel and a " \
    "size that fits one piece")                                                                                 \
  X(kNoDevicePlatform,                                                                                          \
    "--device '{}': this EGL offers no devices (it lacks EGL_EXT_device_enumeration or "                        \
    "EGL_EXT_platform_device); leave out --device to draw on its surfaceless platform")                         \
  X(kNotADevice, "--device '{}' is none of this machine's EGL devices: {}; hollow-still --list-devices lists them") \
  X(kGlErrorWhile, "the GL reported an error while {}")

// Starting EGL: each attempt named by the device or platform it was on.
#define HOLLOW_STILL_EGL_MESSAGES(X)                                                              \
  X(kEglCallFailed, "{} failed: {} ({})")                                                         \
  X(kNoPlatformDisplays, "EGL has no eglGetPlatformDisplayEXT: install Mesa's EGL (libegl-mesa0)") \
  X(kNoSurfacelessDisplay, "there is no surfaceless EGL display: install Mesa's EGL (libegl-mesa0)") \
  X(kAttemptFailed, "{}: {}")                                                                     \
  X(kNothingStarts, "no EGL display starts: {}")                                                  \
  X(kAssignedDoesNotStart, "--device assigned: {}; trying the next")                              \
  X(kNoDevicesOffered,                                                                            \
    "this EGL offers no devices (it lacks EGL_EXT_device_enumeration or EGL_EXT_platform_device)") \
  X(kProgramFails, "the fragment program does not {}:")                                           \
  X(kTargetIncomplete, "the offscreen framebuffer is incomplete (status {})")

HOLLOW_STILL_COMMAND_LINE_MESSAGES(HOLLOW_MESSAGE_FORM)
HOLLOW_STILL_DRIVER_MESSAGES(HOLLOW_MESSAGE_FORM)
HOLLOW_STILL_EGL_MESSAGES(HOLLOW_MESSAGE_FORM)

}  // namespace hollow::still
