// The GL driver set up before it starts, as hollow-still sets it up
// (driver/): fitted to the process's address-space limit, and kept off a
// shader cache whose folder cannot take a new entry. On Windows the program
// has no C run-time and no view of such a limit; under Wine the settings it
// would make reach the driver from the environment Wine is started in.
#include <X11/Xlib.h>

#include <cstdio>
#include <string>

#include "driver_setup.h"
#include "errors.h"
#include "x11_display.h"

namespace hollow::x11 {

namespace {

// What the driver holds for the screen besides its own: the offscreen
// texture, the window's back buffer and its depth buffer, 4 bytes a pixel
// each (measured here: 12.0 bytes a pixel more at 3840x2160 than at
// 333x187), with room for one more.
constexpr long long kScreenBytesPerPixel = 16;

// The host draws on its only thread.
constexpr int kOwnThreads = 0;

}  // namespace

void prepareDriver(Display* display) {
  const int screen = DefaultScreen(display);
  const long long pixels = static_cast<long long>(DisplayWidth(display, screen)) * DisplayHeight(display, screen);
  // A wrong LP_NUM_THREADS ends it with 2, a limit the driver cannot start
  // in with 1, each in words, as for the still.
  const int status = command::runCommand("hollow", [&] {
    for (const std::string& note : driver::setUpDriver(pixels * kScreenBytesPerPixel, kOwnThreads).notes)
      std::fprintf(stderr, "hollow: %s\n", note.c_str());
  });
  if (status != command::kExitDone) ExitProcess(static_cast<UINT>(status));
}

}  // namespace hollow::x11
