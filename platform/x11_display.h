// State shared by the X11 and GLX halves of the Win32 layer: the connection,
// the one window and what the system knows about it.
#pragma once

#include <GL/glx.h>
#include <X11/Xlib.h>

#include "win32_x11.h"

namespace hollow::x11 {

struct DisplayState {
  Display* display = nullptr;
  bool openTried = false;
  int glxErrorBase = -1;  // -1: the display has no GLX

  Window window = 0;
  // The window takes part in WM_DELETE_WINDOW: a request to close it (a
  // window manager's close button, another client) arrives as a
  // WM_PROTOCOLS client message.
  Atom protocolsAtom = 0;
  Atom deleteWindowAtom = 0;
  // The window was destroyed by another client. Win32 would have destroyed the
  // handle with it; here the id stays until the host lets go of it.
  bool windowGone = false;

  // The window's visual is fixed when it is created, while Win32 picks the pixel
  // format afterwards; so the configuration is chosen at creation and the
  // pixel-format calls can only select and confirm it.
  GLXFBConfig config = nullptr;
  int configId = 0;
  bool formatSet = false;

  int cursorCount = 0;  // Win32's display count: the cursor shows while it is >= 0
  Cursor blankCursor = 0;

  bool escapePressed = false;  // since the last GetAsyncKeyState(VK_ESCAPE)

  // While a call that can fail runs, X errors are collected instead of ending
  // the process.
  bool trapping = false;
  int trappedError = 0;

  // Why the latest failing call failed, for the error report.
  char problem[256] = {};
};

DisplayState& state();

// The connection, opened on first use; null (with the reason noted) if there
// is no X display.
Display* display();

// Notes why a call failed; MessageBoxA reports it with the host's own text.
void noteProblem(const char* format, ...) __attribute__((format(printf, 1, 2)));

// True, with the reason noted, when the process cannot open one more file
// descriptor. The GL driver needs one to load and, without it, offers no GLX
// configuration at all, which would otherwise read as a display without
// suitable visuals.
bool noteIfOutOfDescriptors();

// Sets the GL driver up before it starts (x11_driver.cpp): its threads fitted
// to the address-space limit for this display's screen, its shader cache
// kept where the cache's folder can take it, a line on stderr for each
// change; ends the process, in words, where the driver cannot start or a
// setting is wrong. Called once the connection is open, before any GLX call.
void prepareDriver(Display* display);

void beginTrap();
// Waits for the server to process everything sent since beginTrap; true if it
// raised no error.
bool endTrap();

// Chooses the GL configuration a new window is made for (double-buffered
// RGBA 8-8-8-8 with a depth buffer, on a visual of the screen's depth) and
// returns its visual, or null with the reason noted.
XVisualInfo* chooseWindowConfig(Display* display);

HWND windowHandle(Window window);
// The X window behind a handle, or 0 if it is not the layer's living window.
Window liveWindow(HWND window);
Window liveWindow(HDC dc);

}  // namespace hollow::x11
