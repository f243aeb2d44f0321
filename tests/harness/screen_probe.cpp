// screen_probe: looks at an X screen from another client, for the host's
// end-to-end tests and the benchmark's bench/present-cpu.
//
//   screen_probe compare EXPECTED.png [--final SECONDS] [--save PATH]
//       Compares the whole screen with a PNG, pixel for pixel. With --final,
//       follows the drawing into the window that covers the screen and looks
//       after each drawing until they match, or until the program has drawn
//       more often than it does before its picture is finished (then the
//       difference is final), or until the time is up. Exit 0 on a match.
//   screen_probe wait-window SECONDS [--override-redirect]
//       Waits for a mapped top-level window that covers the screen and prints
//       its id.
//   screen_probe wait-drawings COUNT SECONDS
//       Waits until the window covering the screen has been drawn into COUNT
//       more times.
//   screen_probe follow EXPECTED.png SECONDS [--stop PID [--stop-at N]] [--save PATH] [--no-final-check]
//       Follows the next window that covers the screen from its mapping to
//       its end and compares its last content with the PNG. The window is
//       redirected off the screen (Composite), so its content outlives it: a
//       program that shows one frame and exits can still be checked. With
//       --stop, stops process PID (SIGSTOP) at the first drawing into the
//       window after it is mapped (with --stop-at, at the Nth: the host
//       draws once when its context is made and once after each of its 64
//       rectangles), checks that the window does not show the picture yet
//       (exit 3 if it does) and prints
//       "stopped" and the window's id. Prints "ready" once it is watching and
//       "shown" when the window first shows the picture.
//       --no-final-check: only follow the window to its end.
//   screen_probe destroy-window ID      destroys the window, as another client
//   screen_probe close-window ID        asks it to close (WM_DELETE_WINDOW)
//   screen_probe cursor-hidden          exit 0 if the cursor image is empty
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xcomposite.h>
#include <X11/extensions/Xdamage.h>
#include <X11/extensions/Xfixes.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "png_image.h"

namespace {

using hollow::test::RgbImage;

[[noreturn]] void fail(const std::string& message, int code = 2) {
  std::fprintf(stderr, "screen_probe: %s\n", message.c_str());
  std::exit(code);
}

Display* openDisplay() {
  Display* display = XOpenDisplay(nullptr);
  if (!display) fail("cannot open the X display");
  return display;
}

RgbImage readPicture(const std::string& path) try {
  return hollow::test::readPng(path);
} catch (const std::exception& e) {
  fail(e.what());
}

void savePicture(const std::string& path, const RgbImage& image) try {
  hollow::test::writePng(path, image);
} catch (const std::exception& e) {
  std::fprintf(stderr, "screen_probe: %s\n", e.what());
}

int maskShift(unsigned long mask) {
  int shift = 0;
  while (mask && !(mask & 1)) {
    mask >>= 1;
    ++shift;
  }
  return shift;
}

// An X image's pixels as 8-bit RGB, read with the colour masks of its visual,
// which must be TrueColor with 8 bits a channel, as the tests' Xvfb's is.
RgbImage decodeImage(XImage* x, const Visual* visual, const std::string& what) {
  if (!x) fail("cannot read " + what);
  const unsigned long masks[3] = {visual->red_mask, visual->green_mask, visual->blue_mask};
  int shifts[3];
  for (int c = 0; c < 3; ++c) {
    shifts[c] = maskShift(masks[c]);
    if (masks[c] >> shifts[c] != 0xff) fail(what + " is not 8 bits a channel");
  }
  RgbImage image;
  image.width = x->width;
  image.height = x->height;
  image.rgb.resize(static_cast<size_t>(image.width) * image.height * 3);
  unsigned char* out = image.rgb.data();
  for (int y = 0; y < image.height; ++y)
    for (int column = 0; column < image.width; ++column) {
      unsigned long pixel = XGetPixel(x, column, y);
      for (int shift : shifts) *out++ = static_cast<unsigned char>(pixel >> shift);
    }
  XDestroyImage(x);
  return image;
}

// The root window's pixels.
RgbImage captureScreen(Display* display) {
  int screen = DefaultScreen(display);
  XImage* x = XGetImage(display, RootWindow(display, screen), 0, 0, static_cast<unsigned>(DisplayWidth(display, screen)),
                        static_cast<unsigned>(DisplayHeight(display, screen)), AllPlanes, ZPixmap);
  return decodeImage(x, DefaultVisual(display, screen), "the screen");
}

// Empty if the images are equal, otherwise what differs.
std::string difference(const RgbImage& expected, const RgbImage& actual) {
  if (expected.width != actual.width || expected.height != actual.height)
    return "the screen is " + std::to_string(actual.width) + "x" + std::to_string(actual.height) +
           ", the picture " + std::to_string(expected.width) + "x" + std::to_string(expected.height);
  const hollow::test::ImageDifference d = hollow::test::compareImages(expected, actual);
  if (d.differingPixels == 0) return "";
  const unsigned char *screen = actual.pixel(d.firstX, d.firstY), *picture = expected.pixel(d.firstX, d.firstY);
  char text[256];
  std::snprintf(text, sizeof text,
                "%ld of %ld pixels differ, by up to %d; first at (%d, %d) from the top left: screen %d %d %d, "
                "picture %d %d %d",
                d.differingPixels, static_cast<long>(expected.width) * expected.height, d.largestChannelDifference,
                d.firstX, d.firstY, screen[0], screen[1], screen[2], picture[0], picture[1], picture[2]);
  return text;
}

bool pastDeadline(std::chrono::steady_clock::time_point deadline) { return std::chrono::steady_clock::now() > deadline; }

std::chrono::steady_clock::time_point deadlineIn(const char* seconds) {
  return std::chrono::steady_clock::now() + std::chrono::milliseconds(static_cast<long>(std::atof(seconds) * 1000));
}

// A mapped child of the root that covers the whole screen, 0 if none.
Window screenWindow(Display* display, bool overrideRedirectOnly) {
  int screen = DefaultScreen(display);
  Window root = RootWindow(display, screen), parent = 0, *children = nullptr;
  unsigned count = 0;
  Window found = 0;
  if (!XQueryTree(display, root, &root, &parent, &children, &count)) return 0;
  for (unsigned i = count; i-- > 0 && !found;) {  // topmost first
    XWindowAttributes a;
    if (!XGetWindowAttributes(display, children[i], &a) || a.map_state != IsViewable) continue;
    if (overrideRedirectOnly && !a.override_redirect) continue;
    if (a.x <= 0 && a.y <= 0 && a.x + a.width >= DisplayWidth(display, screen) &&
        a.y + a.height >= DisplayHeight(display, screen))
      found = children[i];
  }
  if (children) XFree(children);
  return found;
}

int ignoreErrors(Display*, XErrorEvent*) { return 0; }

bool nextEvent(Display* display, XEvent& event, std::chrono::steady_clock::time_point deadline);

// The host draws into its window 65 times before it shows the picture (one
// swap after the context is made, one after each of the 64 rectangles); Wine
// or the server may add a few drawings of their own. After this many, the
// window shows what the program's present loop shows: the finished picture.
constexpr int kFinishedAfterDrawings = 200;

// Creates a damage record on a window and every window inside it (Wine draws
// GL into a child window), so that any drawing there is reported.
void watchDrawing(Display* display, Window window) {
  XDamageCreate(display, window, XDamageReportNonEmpty);
  Window root = 0, parent = 0, *children = nullptr;
  unsigned count = 0;
  if (!XQueryTree(display, window, &root, &parent, &children, &count)) return;
  for (unsigned i = 0; i < count; ++i) watchDrawing(display, children[i]);
  if (children) XFree(children);
}

int damageEventBase(Display* display) {
  int eventBase = 0, errorBase = 0;
  if (!XDamageQueryExtension(display, &eventBase, &errorBase)) fail("the X display has no DAMAGE extension");
  return eventBase;
}

int compare(int argc, char** argv) {
  if (argc < 3) fail("compare needs EXPECTED.png");
  RgbImage expected = readPicture(argv[2]);
  const char* wait = nullptr;
  std::string save;
  for (int i = 3; i + 1 < argc; i += 2) {
    if (!std::strcmp(argv[i], "--final")) wait = argv[i + 1];
    else if (!std::strcmp(argv[i], "--save")) save = argv[i + 1];
    else fail(std::string("unknown option ") + argv[i]);
  }
  Display* display = openDisplay();
  XSetErrorHandler(ignoreErrors);
  auto report = [&](const RgbImage& actual, const std::string& differs, const char* when) {
    std::fprintf(stderr, "screen_probe: %s the screen does not show the picture: %s\n", when, differs.c_str());
    if (!save.empty()) savePicture(save, actual);
    return 1;
  };
  if (!wait) {
    RgbImage actual = captureScreen(display);
    std::string differs = difference(expected, actual);
    return differs.empty() ? 0 : report(actual, differs, "now");
  }

  auto deadline = deadlineIn(wait);
  const int damageEvent = damageEventBase(display);
  Window window = 0;
  while (!(window = screenWindow(display, false))) {
    if (pastDeadline(deadline)) fail("no window covers the screen", 1);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  watchDrawing(display, window);
  XSync(display, False);
  int drawings = 0;
  for (;;) {
    RgbImage actual = captureScreen(display);
    std::string differs = difference(expected, actual);
    if (differs.empty()) return 0;
    if (drawings >= kFinishedAfterDrawings) return report(actual, differs, "with the picture finished,");
    if (pastDeadline(deadline)) return report(actual, differs, "in the time given,");
    // Each report stands for at least one drawing since the last one.
    XEvent event;
    if (!nextEvent(display, event, deadline)) continue;
    if (event.type == damageEvent + XDamageNotify) {
      XDamageSubtract(display, reinterpret_cast<XDamageNotifyEvent&>(event).damage, None, None);
      ++drawings;
    }
  }
}

int waitDrawings(int argc, char** argv) {
  if (argc < 4) fail("wait-drawings needs COUNT SECONDS");
  const int wanted = std::atoi(argv[2]);
  auto deadline = deadlineIn(argv[3]);
  Display* display = openDisplay();
  XSetErrorHandler(ignoreErrors);
  const int damageEvent = damageEventBase(display);
  Window window = screenWindow(display, false);
  if (!window) fail("no window covers the screen", 1);
  watchDrawing(display, window);
  XSync(display, False);
  for (int drawings = 0; drawings < wanted;) {
    XEvent event;
    if (!nextEvent(display, event, deadline)) fail("the window was not drawn into often enough", 1);
    if (event.type == damageEvent + XDamageNotify) {
      XDamageSubtract(display, reinterpret_cast<XDamageNotifyEvent&>(event).damage, None, None);
      ++drawings;
    }
  }
  return 0;
}

int waitWindow(int argc, char** argv) {
  if (argc < 3) fail("wait-window needs SECONDS");
  bool overrideRedirectOnly = argc > 3 && !std::strcmp(argv[3], "--override-redirect");
  Display* display = openDisplay();
  XSetErrorHandler(ignoreErrors);  // windows may vanish while they are looked at
  auto deadline = deadlineIn(argv[2]);
  for (;;) {
    if (Window window = screenWindow(display, overrideRedirectOnly)) {
      std::printf("0x%lx\n", window);
      return 0;
    }
    if (pastDeadline(deadline)) fail("no window covers the screen", 1);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

// A window's content kept in a pixmap; an image of a pixmap carries no colour
// masks, so they come from the window's visual.
RgbImage capturePixmap(Display* display, Pixmap pixmap, const Visual* visual, int width, int height) {
  XImage* x = XGetImage(display, pixmap, 0, 0, static_cast<unsigned>(width), static_cast<unsigned>(height), AllPlanes,
                        ZPixmap);
  return decodeImage(x, visual, "the window's content");
}

bool nextEvent(Display* display, XEvent& event, std::chrono::steady_clock::time_point deadline) {
  while (!XPending(display)) {
    if (pastDeadline(deadline)) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  XNextEvent(display, &event);
  return true;
}

int follow(int argc, char** argv) {
  if (argc < 4) fail("follow needs EXPECTED.png SECONDS");
  RgbImage expected = readPicture(argv[2]);
  auto deadline = deadlineIn(argv[3]);
  pid_t stopPid = 0;
  int stopAt = 1;
  std::string save;
  bool finalCheck = true;
  for (int i = 4; i < argc; ++i) {
    if (!std::strcmp(argv[i], "--no-final-check")) finalCheck = false;
    else if (!std::strcmp(argv[i], "--stop") && i + 1 < argc) stopPid = static_cast<pid_t>(std::atol(argv[++i]));
    else if (!std::strcmp(argv[i], "--stop-at") && i + 1 < argc) stopAt = std::atoi(argv[++i]);
    else if (!std::strcmp(argv[i], "--save") && i + 1 < argc) save = argv[++i];
    else fail(std::string("unknown option ") + argv[i]);
  }
  Display* display = openDisplay();
  int eventBase = 0, errorBase = 0, major = 0, minor = 2;
  if (!XCompositeQueryExtension(display, &eventBase, &errorBase) || !XCompositeQueryVersion(display, &major, &minor) ||
      (major == 0 && minor < 2))
    fail("the X display has no Composite 0.2 extension");
  // The window's damage record ends with the window, possibly before its last
  // report has been read.
  XSetErrorHandler(ignoreErrors);
  int screen = DefaultScreen(display);
  Window root = RootWindow(display, screen);
  XSelectInput(display, root, SubstructureNotifyMask);
  XCompositeRedirectSubwindows(display, root, CompositeRedirectManual);
  XSync(display, False);
  std::printf("ready\n");
  std::fflush(stdout);

  Window window = 0;
  Pixmap content = 0;
  const Visual* visual = nullptr;
  XEvent event;
  while (!window) {
    if (!nextEvent(display, event, deadline)) fail("no window covering the screen was mapped", 1);
    if (event.type != MapNotify) continue;
    XWindowAttributes a;
    if (!XGetWindowAttributes(display, event.xmap.window, &a)) continue;
    if (a.x <= 0 && a.y <= 0 && a.x + a.width >= DisplayWidth(display, screen) &&
        a.y + a.height >= DisplayHeight(display, screen)) {
      window = event.xmap.window;
      visual = a.visual;
      // Named now, the pixmap keeps the window's content after the window ends.
      content = XCompositeNameWindowPixmap(display, window);
    }
  }
  const int width = DisplayWidth(display, screen), height = DisplayHeight(display, screen);

  const int damageEvent = damageEventBase(display);
  Damage damage = XDamageCreate(display, window, XDamageReportNonEmpty);
  bool stopped = stopPid == 0;
  bool shown = false;
  int drawings = 0;
  for (bool ended = false; !ended;) {
    if (!nextEvent(display, event, deadline)) fail("the window did not end in time", 1);
    if (event.type == damageEvent + XDamageNotify) {
      XDamageSubtract(display, damage, None, None);
      ++drawings;
      if (!stopped && drawings >= stopAt) {
        if (kill(stopPid, SIGSTOP) != 0) fail("cannot stop process " + std::to_string(stopPid));
        stopped = true;
        if (difference(expected, capturePixmap(display, content, visual, width, height)).empty()) {
          std::fprintf(stderr, "screen_probe: the picture was already shown when the process was stopped\n");
          return 3;
        }
        std::printf("stopped 0x%lx\n", window);
        std::fflush(stdout);
      } else if (stopped && !shown) {
        RgbImage now = capturePixmap(display, content, visual, width, height);
        std::string differs = difference(expected, now);
        if (differs.empty()) {
          shown = true;
          std::printf("shown\n");
          std::fflush(stdout);
        } else if (drawings >= kFinishedAfterDrawings && finalCheck) {
          std::fprintf(stderr, "screen_probe: with the picture finished, the window does not show it: %s\n",
                       differs.c_str());
          if (!save.empty()) savePicture(save, now);
          return 1;
        }
      }
    }
    ended = (event.type == UnmapNotify && event.xunmap.window == window) ||
            (event.type == DestroyNotify && event.xdestroywindow.window == window);
  }
  if (!finalCheck) return 0;
  RgbImage last = capturePixmap(display, content, visual, width, height);
  std::string differs = difference(expected, last);
  if (differs.empty()) return 0;
  std::fprintf(stderr, "screen_probe: the window's last content is not the picture: %s\n", differs.c_str());
  if (!save.empty()) savePicture(save, last);
  return 1;
}

Window windowArgument(int argc, char** argv) {
  if (argc < 3) fail(std::string(argv[1]) + " needs a window id");
  return static_cast<Window>(std::strtoul(argv[2], nullptr, 0));
}

int destroyWindow(int argc, char** argv) {
  Window window = windowArgument(argc, argv);
  Display* display = openDisplay();
  XDestroyWindow(display, window);
  XSync(display, False);
  return 0;
}

int closeWindow(int argc, char** argv) {
  Window window = windowArgument(argc, argv);
  Display* display = openDisplay();
  XEvent event = {};
  event.xclient.type = ClientMessage;
  event.xclient.window = window;
  event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
  event.xclient.data.l[1] = CurrentTime;
  XSendEvent(display, window, False, NoEventMask, &event);
  XSync(display, False);
  return 0;
}

int cursorHidden() {
  Display* display = openDisplay();
  int eventBase = 0, errorBase = 0;
  if (!XFixesQueryExtension(display, &eventBase, &errorBase)) fail("the X display has no XFIXES extension");
  XFixesCursorImage* cursor = XFixesGetCursorImage(display);
  if (!cursor) fail("cannot read the cursor image");
  unsigned long visible = 0;
  for (unsigned long i = 0; i < static_cast<unsigned long>(cursor->width) * cursor->height; ++i)
    if (cursor->pixels[i] >> 24) ++visible;
  std::printf("cursor %ux%u, %lu visible pixels\n", cursor->width, cursor->height, visible);
  XFree(cursor);
  return visible == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  std::string command = argc > 1 ? argv[1] : "";
  if (command == "compare") return compare(argc, argv);
  if (command == "wait-window") return waitWindow(argc, argv);
  if (command == "wait-drawings") return waitDrawings(argc, argv);
  if (command == "follow") return follow(argc, argv);
  if (command == "destroy-window") return destroyWindow(argc, argv);
  if (command == "close-window") return closeWindow(argc, argv);
  if (command == "cursor-hidden") return cursorHidden();
  fail("usage: screen_probe compare|wait-window|wait-drawings|follow|destroy-window|close-window|cursor-hidden ...");
}
