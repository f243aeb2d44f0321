// Win32 message and keyboard calls on X11: the message queue is the X event
// queue, and the key state is kept from the key events read off it.
#include <X11/Xlib.h>
#include <X11/keysym.h>

#include "x11_display.h"

using hollow::x11::DisplayState;

namespace {

// What the system itself notes about an event, before any window sees it: the
// key that went down (Win32's "pressed since the last query" bit) and a window
// destroyed by another client.
void absorb(DisplayState& s, XEvent& event) {
  if (event.type == KeyPress && XLookupKeysym(&event.xkey, 0) == XK_Escape) s.escapePressed = true;
  if (event.type == DestroyNotify && event.xdestroywindow.window == s.window) s.windowGone = true;
}

UINT messageFor(const DisplayState& s, XEvent& event, WPARAM& wParam) {
  switch (event.type) {
    case KeyPress:
    case KeyRelease:
      wParam = XLookupKeysym(&event.xkey, 0) == XK_Escape ? VK_ESCAPE : 0;
      return event.type == KeyPress ? WM_KEYDOWN : WM_KEYUP;
    case Expose:
      return WM_PAINT;
    case DestroyNotify:
      return WM_DESTROY;
    case ClientMessage:
      return event.xclient.message_type == s.protocolsAtom && event.xclient.format == 32 &&
                     static_cast<Atom>(event.xclient.data.l[0]) == s.deleteWindowAtom
                 ? WM_CLOSE
                 : 0;
    default:
      return 0;
  }
}

}  // namespace

// Hands over the next event of the window that has a Win32 message; the
// others (mapping, focus, configuration) are consumed on the way.
BOOL WINAPI PeekMessageA(MSG* message, HWND, UINT, UINT, UINT) {
  DisplayState& s = hollow::x11::state();
  if (!s.display) return FALSE;
  while (XPending(s.display)) {
    XEvent event;
    XNextEvent(s.display, &event);
    absorb(s, event);
    WPARAM wParam = 0;
    UINT kind = messageFor(s, event, wParam);
    if (!kind) continue;
    *message = MSG{};
    message->hwnd = hollow::x11::windowHandle(event.xany.window);
    message->message = kind;
    message->wParam = wParam;
    return TRUE;
  }
  return FALSE;
}

// The predefined "static" window leaves every message to the default window
// procedure, which destroys the window on WM_CLOSE and does nothing with the
// others.
LRESULT WINAPI DispatchMessageA(const MSG* message) {
  if (message && message->message == WM_CLOSE) DestroyWindow(message->hwnd);
  return 0;
}

// Bit 15: down now (the server's keymap); bit 0: pressed since the previous
// query. A press and release that both happen while the host is busy leave
// the keymap as it was, so without bit 0 that press would be lost. Presses
// count once the message queue has been read, which the host does every frame
// before it asks.
SHORT WINAPI GetAsyncKeyState(int virtualKey) {
  DisplayState& s = hollow::x11::state();
  if (!s.display || virtualKey != VK_ESCAPE) return 0;
  char keys[32];
  XQueryKeymap(s.display, keys);
  KeyCode code = XKeysymToKeycode(s.display, XK_Escape);
  bool down = code != 0 && (keys[code / 8] & (1 << (code % 8))) != 0;
  bool pressed = s.escapePressed;
  s.escapePressed = false;
  return static_cast<SHORT>((down ? 0x8000 : 0) | (pressed ? 1 : 0));
}
