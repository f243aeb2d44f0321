// The X connection behind the Win32 layer, and what happens to X errors.
#include <GL/glx.h>
#include <X11/Xlib.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>

#include "message.h"
#include "x11_display.h"

namespace hollow::x11 {

namespace {

DisplayState displayState;

// GLX's own error codes for a drawable or window that no longer exists,
// counted from the extension's error base.
constexpr int kGlxBadDrawable = 2;
constexpr int kGlxBadWindow = 12;

bool isGoneWindowError(const DisplayState& s, const XErrorEvent& error) {
  if (s.window == 0 || error.resourceid != s.window) return false;
  int code = error.error_code;
  return code == BadWindow || code == BadDrawable ||
         (s.glxErrorBase >= 0 && (code == s.glxErrorBase + kGlxBadDrawable || code == s.glxErrorBase + kGlxBadWindow));
}

// Win32 has no asynchronous errors: a call fails by its result. Xlib's default
// reaction, ending the process, would turn a window that another client
// destroyed into a crash, so errors are sorted here. Errors about the vanished
// window (GLX keeps drawing into it until the host sees the window is gone) are
// expected; inside a call that can fail they become its result; anything else
// is a fault of this layer and ends the process with a message.
int onXError(Display* display, XErrorEvent* error) {
  DisplayState& s = displayState;
  if (s.windowGone || isGoneWindowError(s, *error)) {
    s.windowGone = true;
    return 0;
  }
  char text[128];
  XGetErrorText(display, error->error_code, text, sizeof text);
  if (s.trapping) {
    if (s.trappedError == 0) {
      s.trappedError = error->error_code;
      noteProblem("X error %s (request %d.%d)", text, error->request_code, error->minor_code);
    }
    return 0;
  }
  std::fprintf(stderr, "hollow: unexpected X error %s (request %d.%d, resource 0x%lx)\n", text, error->request_code,
               error->minor_code, error->resourceid);
  _exit(1);
}

// The connection itself is gone: the server ended, or another client closed
// it (xkill, xdotool windowkill). Xlib would end the process with its own
// "XIO" lines; Win32 has nothing of the kind, so the host's own word goes out
// instead, with code 1: the picture can no longer be shown.
int onXIOError(Display* display) {
  std::fprintf(stderr,
               "hollow: lost the connection to the X display \"%s\" (the server ended or another client closed "
               "the connection)\n",
               command::printable(DisplayString(display)).c_str());
  std::fflush(stderr);
  _exit(1);
}

}  // namespace

DisplayState& state() { return displayState; }

Display* display() {
  DisplayState& s = displayState;
  if (s.display || s.openTried) return s.display;
  s.openTried = true;
  const char* name = std::getenv("DISPLAY");
  s.display = XOpenDisplay(nullptr);
  if (!s.display) {
    if (name && *name)
      noteProblem("cannot open the X display \"%s\"", command::printable(name).c_str());
    else
      noteProblem("cannot open the X display: DISPLAY is not set");
    return nullptr;
  }
  XSetErrorHandler(onXError);
  XSetIOErrorHandler(onXIOError);
  // The driver starts with GLX.
  prepareDriver(s.display);
  int eventBase = 0;
  if (!glXQueryExtension(s.display, &s.glxErrorBase, &eventBase)) s.glxErrorBase = -1;
  return s.display;
}

void noteProblem(const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  std::vsnprintf(displayState.problem, sizeof displayState.problem, format, arguments);
  va_end(arguments);
}

bool noteIfOutOfDescriptors() {
  const int probe = open("/dev/null", O_RDONLY | O_CLOEXEC);
  if (probe >= 0) {
    close(probe);
    return false;
  }
  if (errno != EMFILE) return false;
  rlimit limit = {};
  getrlimit(RLIMIT_NOFILE, &limit);
  noteProblem("no file descriptor is left for the GL driver: the process may have %llu open at once (ulimit -n)",
              static_cast<unsigned long long>(limit.rlim_cur));
  return true;
}

void beginTrap() {
  displayState.trapping = true;
  displayState.trappedError = 0;
}

bool endTrap() {
  XSync(displayState.display, False);
  displayState.trapping = false;
  return displayState.trappedError == 0;
}

HWND windowHandle(Window window) { return reinterpret_cast<HWND>(window); }

Window liveWindow(HWND window) {
  const DisplayState& s = displayState;
  Window id = static_cast<Window>(reinterpret_cast<std::uintptr_t>(window));
  return (id != 0 && id == s.window && !s.windowGone) ? id : 0;
}

Window liveWindow(HDC dc) { return liveWindow(reinterpret_cast<HWND>(dc)); }

}  // namespace hollow::x11
