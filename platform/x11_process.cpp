// The process around the host on Linux: its start, its error report and its end.
#include <X11/Xlib.h>

#include <cstdio>
#include <cstring>
#include <unistd.h>

#include "exit_status.h"
#include "standard_streams.h"
#include "x11_display.h"

namespace {

const char* const kUsage =
    "usage: hollow\n"
    "Covers the screen of the X display with the picture, computed once on the GPU,\n"
    "and shows it until Escape. Takes no options but these:\n"
    "  --help      show this text\n"
    "  --version   show the version\n"
    "Exit status: 0 after Escape or when the window is closed, 1 when the display or\n"
    "the GL driver lacks what the picture needs (the reason goes to stderr) or the\n"
    "connection to the display is lost, 2 for any other argument or a wrong\n"
    "LP_NUM_THREADS.\n";

}  // namespace

// The host routine takes no command line; the process start answers the two
// questions every installed command answers, and refuses anything else.
int main(int argc, char** argv) {
  // Before the X connection is opened: it must not become stderr.
  hollow::command::openClosedStandardDescriptors();
  if (argc > 1) {
    const bool help = std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0, version = std::strcmp(argv[1], "--version") == 0;
    if (argc == 2 && help) return hollow::command::writeAnswer("hollow", kUsage);
    if (argc == 2 && version) return hollow::command::writeVersion("hollow");
    std::fprintf(stderr, "hollow: unknown argument '%s'\nTry 'hollow --help'.\n", argv[help || version ? 2 : 1]);
    return hollow::command::kExitUsage;
  }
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
