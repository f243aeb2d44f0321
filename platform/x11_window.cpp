// Win32 window calls on X11: the screen size, the full-screen window, its
// device context and the cursor.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <strings.h>

#include "x11_display.h"

using hollow::x11::DisplayState;

namespace {

// Win32 hides the cursor while its display count is negative; on X the
// window gets a cursor made from an empty pixmap.
void applyCursor(DisplayState& s) {
  if (!s.display || !s.window || s.windowGone) return;
  if (s.cursorCount < 0) {
    if (!s.blankCursor) {
      Pixmap empty = XCreatePixmap(s.display, s.window, 1, 1, 1);
      XColor black = {};
      s.blankCursor = XCreatePixmapCursor(s.display, empty, empty, &black, &black, 0, 0);
      XFreePixmap(s.display, empty);
    }
    XDefineCursor(s.display, s.window, s.blankCursor);
  } else {
    XUndefineCursor(s.display, s.window);
  }
  XFlush(s.display);
}

Bool isMapNotifyOf(Display*, XEvent* event, XPointer window) {
  return event->type == MapNotify && event->xmap.window == reinterpret_cast<Window>(window);
}

}  // namespace

int WINAPI GetSystemMetrics(int index) {
  Display* display = hollow::x11::display();
  if (!display) return 0;
  if (index == SM_CXSCREEN) return DisplayWidth(display, DefaultScreen(display));
  if (index == SM_CYSCREEN) return DisplayHeight(display, DefaultScreen(display));
  return 0;
}

HWND WINAPI CreateWindowExA(DWORD, LPCSTR className, LPCSTR title, DWORD style, int x, int y, int width, int height,
                            HWND, HMENU, HINSTANCE, LPVOID) {
  DisplayState& s = hollow::x11::state();
  Display* display = hollow::x11::display();
  if (!display) return nullptr;
  if (!className || strcasecmp(className, "static") != 0) {
    hollow::x11::noteProblem("only the predefined \"static\" window class is offered");
    return nullptr;
  }
  if (s.window) {
    hollow::x11::noteProblem("only one window is offered");
    return nullptr;
  }
  if (width <= 0 || height <= 0) {
    hollow::x11::noteProblem("a window of %dx%d pixels cannot be made", width, height);
    return nullptr;
  }
  int screen = DefaultScreen(display);
  Window root = RootWindow(display, screen);

  // Without a usable GL configuration the window still opens, on the default
  // visual, as it would on Windows without a GL driver; the pixel-format
  // request then finds nothing.
  XVisualInfo* glVisual = hollow::x11::chooseWindowConfig(display);
  Visual* visual = glVisual ? glVisual->visual : DefaultVisual(display, screen);
  int depth = glVisual ? glVisual->depth : DefaultDepth(display, screen);
  if (glVisual) XFree(glVisual);

  // No background: the server would paint it over the GL content at every
  // exposure, until the next swap.
  XSetWindowAttributes attributes = {};
  attributes.background_pixmap = None;
  attributes.border_pixel = 0;
  attributes.colormap = XCreateColormap(display, root, visual, AllocNone);
  attributes.event_mask = StructureNotifyMask | ExposureMask | KeyPressMask | KeyReleaseMask | FocusChangeMask;
  // A WS_POPUP window has no frame: override-redirect keeps a window manager
  // from adding one or moving the window.
  attributes.override_redirect = (style & WS_POPUP) ? True : False;
  hollow::x11::beginTrap();
  Window window = XCreateWindow(display, root, x, y, static_cast<unsigned>(width), static_cast<unsigned>(height), 0,
                                depth, InputOutput, visual,
                                CWBackPixmap | CWBorderPixel | CWColormap | CWEventMask | CWOverrideRedirect,
                                &attributes);
  if (title) XStoreName(display, window, title);
  // A request to close the window is a message, as on Win32, rather than
  // the connection's end that a window manager falls back to.
  s.protocolsAtom = XInternAtom(display, "WM_PROTOCOLS", False);
  s.deleteWindowAtom = XInternAtom(display, "WM_DELETE_WINDOW", False);
  XSetWMProtocols(display, window, &s.deleteWindowAtom, 1);
  if (!hollow::x11::endTrap()) return nullptr;
  s.window = window;
  applyCursor(s);

  if (style & WS_VISIBLE) {
    XMapRaised(display, window);
    XEvent mapped;
    XIfEvent(display, &mapped, isMapNotifyOf, reinterpret_cast<XPointer>(window));
    // No window manager hands an override-redirect window the keyboard, and
    // Win32 activates a new visible window: take the focus, and the keyboard
    // itself where no other client holds it.
    XGrabKeyboard(display, window, False, GrabModeAsync, GrabModeAsync, CurrentTime);
    XSetInputFocus(display, window, RevertToParent, CurrentTime);
    XSync(display, False);
  }
  return hollow::x11::windowHandle(window);
}

HDC WINAPI GetDC(HWND window) {
  return hollow::x11::liveWindow(window) ? reinterpret_cast<HDC>(window) : nullptr;
}

static Bool noteDestroyNotify(Display*, XEvent* event, XPointer state) {
  DisplayState& s = *reinterpret_cast<DisplayState*>(state);
  if (event->type == DestroyNotify && event->xdestroywindow.window == s.window) s.windowGone = true;
  return False;  // looked at, left in the queue
}

// True until the window is destroyed, by the host or by another client. One
// round trip brings the server's word: an error from a call on the vanished
// window or its DestroyNotify, which stays queued for the message loop.
BOOL WINAPI IsWindow(HWND window) {
  DisplayState& s = hollow::x11::state();
  if (!hollow::x11::liveWindow(window)) return FALSE;
  XSync(s.display, False);
  XEvent event;
  XCheckIfEvent(s.display, &event, noteDestroyNotify, reinterpret_cast<XPointer>(&s));
  return hollow::x11::liveWindow(window) ? TRUE : FALSE;
}

BOOL WINAPI DestroyWindow(HWND window) {
  DisplayState& s = hollow::x11::state();
  Window id = hollow::x11::liveWindow(window);
  if (!id) return FALSE;
  XDestroyWindow(s.display, id);
  XSync(s.display, False);
  s.windowGone = true;
  return TRUE;
}

int WINAPI ShowCursor(BOOL show) {
  DisplayState& s = hollow::x11::state();
  s.cursorCount += show ? 1 : -1;
  applyCursor(s);
  return s.cursorCount;
}
