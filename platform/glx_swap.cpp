// SwapBuffers on GLX, paced to the display the way a Win32 swap is.
//
// A swap that shows a frame drawn into the window's own framebuffer waits for
// the display: through the GLX's swap interval where it offers swap control,
// otherwise until the next tick of a 60 Hz clock. Without that, GLX on a
// server with no swap control (Xvfb with llvmpipe) returns at once, and a
// loop that only redraws a finished picture keeps cores busy for nothing.
// A swap made with an offscreen framebuffer bound shows nothing new: it only
// closes a submission of work to the driver, so it gets a swap interval of 0
// and no clock wait. Where the GLX offers only SGI's control, which cannot set
// 0, such a swap keeps the driver's own interval.
#include <GL/gl.h>
#include <GL/glext.h>
#include <GL/glx.h>
#include <X11/Xlib.h>

#include <cerrno>
#include <cstring>
#include <ctime>

#include "x11_display.h"

using hollow::x11::DisplayState;

namespace {

constexpr long kNanosecondsPerSecond = 1000000000L;
// The refresh rate of most displays.
constexpr long kTicksPerSecond = 60;

// The three GLX swap-control extensions; SGI's cannot set an interval of 0.
enum class SwapControl { unknown, none, ext, mesa, sgi };

typedef void (*SwapIntervalExt)(Display* display, GLXDrawable drawable, int interval);
typedef int (*SwapIntervalMesa)(unsigned interval);
typedef int (*SwapIntervalSgi)(int interval);

struct Pacing {
  SwapControl control = SwapControl::unknown;
  PROC setInterval = nullptr;
  int interval = -1;  // as last set; -1 before the first set
};

Pacing pacing;

// Whole names only: GLX_EXT_swap_control is also the start of
// GLX_EXT_swap_control_tear.
bool listed(const char* extensions, const char* name) {
  const std::size_t length = std::strlen(name);
  for (const char* at = extensions; (at = std::strstr(at, name)) != nullptr; at += length) {
    const bool starts = at == extensions || at[-1] == ' ';
    const bool ends = at[length] == ' ' || at[length] == '\0';
    if (starts && ends) return true;
  }
  return false;
}

// The client library names all three whether or not the server's GLX can
// honour them (Xvfb's cannot): the extension string of the screen lists what
// both sides offer.
void findSwapControl(Display* display) {
  const char* extensions = glXQueryExtensionsString(display, DefaultScreen(display));
  if (!extensions) extensions = "";
  struct Choice {
    const char* extension;
    const char* call;
    SwapControl control;
  };
  static const Choice kChoices[] = {{"GLX_EXT_swap_control", "glXSwapIntervalEXT", SwapControl::ext},
                                    {"GLX_MESA_swap_control", "glXSwapIntervalMESA", SwapControl::mesa},
                                    {"GLX_SGI_swap_control", "glXSwapIntervalSGI", SwapControl::sgi}};
  pacing.control = SwapControl::none;
  for (const Choice& choice : kChoices) {
    if (!listed(extensions, choice.extension)) continue;
    pacing.setInterval = glXGetProcAddress(reinterpret_cast<const GLubyte*>(choice.call));
    if (!pacing.setInterval) continue;
    pacing.control = choice.control;
    return;
  }
}

// Sets the swap interval if it is not already what is wanted; false if the
// GLX cannot give it, and the clock has to pace instead.
bool useInterval(DisplayState& s, Window window, int interval) {
  if (pacing.control == SwapControl::none) return false;
  if (pacing.interval == interval) return true;
  // SGI's control cannot set 0: an offscreen swap keeps the interval it has.
  if (pacing.control == SwapControl::sgi && interval == 0) return false;
  // A GLX that lists swap control and still refuses it fails with an X error.
  hollow::x11::beginTrap();
  int result = 0;
  switch (pacing.control) {
    case SwapControl::ext:
      reinterpret_cast<SwapIntervalExt>(pacing.setInterval)(s.display, window, interval);
      break;
    case SwapControl::mesa:
      result = reinterpret_cast<SwapIntervalMesa>(pacing.setInterval)(static_cast<unsigned>(interval));
      break;
    default:
      result = reinterpret_cast<SwapIntervalSgi>(pacing.setInterval)(interval);
      break;
  }
  if (!hollow::x11::endTrap() || result != 0) {
    // Handled here: nothing for the host's report.
    s.problem[0] = 0;
    pacing.control = SwapControl::none;
    return false;
  }
  pacing.interval = interval;
  return true;
}

// Ticks fall on whole sixtieths of a second of the monotonic clock.
void waitForNextTick() {
  timespec now = {};
  clock_gettime(CLOCK_MONOTONIC, &now);
  const long tick = now.tv_nsec * kTicksPerSecond / kNanosecondsPerSecond + 1;
  timespec next = {};
  next.tv_sec = now.tv_sec + tick / kTicksPerSecond;
  // Rounded up, so that the wait never ends before the tick.
  next.tv_nsec = (tick % kTicksPerSecond * kNanosecondsPerSecond + kTicksPerSecond - 1) / kTicksPerSecond;
  while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &next, nullptr) == EINTR) {
  }
}

}  // namespace

BOOL WINAPI SwapBuffers(HDC dc) {
  DisplayState& s = hollow::x11::state();
  Window window = hollow::x11::liveWindow(dc);
  if (!window) return FALSE;
  if (pacing.control == SwapControl::unknown) findSwapControl(s.display);

  GLint drawn = 0;
  glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &drawn);
  const bool shown = drawn == 0;  // the window's own framebuffer
  const bool paced = useInterval(s, window, shown ? 1 : 0);
  glXSwapBuffers(s.display, window);
  if (shown && !paced) waitForNextTick();
  return TRUE;
}
