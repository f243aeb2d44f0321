// The process around the host on Linux: its start, its error report and its end.
#include <X11/Xlib.h>

#include <cstdio>
#include <unistd.h>

#include "x11_display.h"

int main() {
  hollowMain();  // ends the process through ExitProcess
}

// There is no desktop to put a box on, so the report goes to stderr, followed
// by the layer's own reason for the latest failed call where it has one.
int WINAPI MessageBoxA(HWND, LPCSTR text, LPCSTR caption, UINT) {
  const char* reason = hollow::x11::state().problem;
  std::fprintf(stderr, "%s: %s\n", caption ? caption : "Error", text ? text : "");
  if (reason[0]) std::fprintf(stderr, "  %s\n", reason);
  std::fflush(stderr);
  return IDOK;
}

// Ends at once, like Win32: the X server releases the window, the grab and the
// cursor with the connection. Requests still buffered are sent first.
void WINAPI ExitProcess(UINT exitCode) {
  std::fflush(stdout);
  std::fflush(stderr);
  Display* display = hollow::x11::state().display;
  if (display) XFlush(display);
  _exit(static_cast<int>(exitCode));
}
