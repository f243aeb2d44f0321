// WGL and the GDI pixel-format calls on GLX.
#include <GL/glx.h>
#include <X11/Xlib.h>

#include "x11_display.h"

using hollow::x11::DisplayState;

namespace {

int configAttribute(Display* display, GLXFBConfig config, int attribute) {
  int value = 0;
  glXGetFBConfigAttrib(display, config, attribute, &value);
  return value;
}

}  // namespace

namespace hollow::x11 {

XVisualInfo* chooseWindowConfig(Display* display) {
  DisplayState& s = state();
  if (s.glxErrorBase < 0) {
    noteProblem("the X display has no GLX extension");
    return nullptr;
  }
  const int wanted[] = {GLX_X_RENDERABLE, True,      GLX_DRAWABLE_TYPE, GLX_WINDOW_BIT, GLX_RENDER_TYPE,
                        GLX_RGBA_BIT,     GLX_DOUBLEBUFFER, True,       GLX_RED_SIZE,   8,
                        GLX_GREEN_SIZE,   8,         GLX_BLUE_SIZE,     8,              GLX_ALPHA_SIZE,
                        8,                GLX_DEPTH_SIZE,   24,         None};
  int screen = DefaultScreen(display);
  int count = 0;
  GLXFBConfig* configs = glXChooseFBConfig(display, screen, wanted, &count);
  XVisualInfo* chosen = nullptr;
  for (int i = 0; i < count && !chosen; ++i) {
    // Exactly 8 bits a channel, on a visual of the screen's own depth: a
    // 32-bit visual would put the window through the server's compositing.
    if (configAttribute(display, configs[i], GLX_RED_SIZE) != 8 ||
        configAttribute(display, configs[i], GLX_GREEN_SIZE) != 8 ||
        configAttribute(display, configs[i], GLX_BLUE_SIZE) != 8)
      continue;
    XVisualInfo* visual = glXGetVisualFromFBConfig(display, configs[i]);
    if (!visual) continue;
    if (visual->depth != DefaultDepth(display, screen)) {
      XFree(visual);
      continue;
    }
    chosen = visual;
    s.config = configs[i];
    s.configId = configAttribute(display, configs[i], GLX_FBCONFIG_ID);
  }
  if (configs) XFree(configs);
  if (!chosen && !noteIfOutOfDescriptors())
    noteProblem("the X display offers no double-buffered RGBA 8-8-8-8 GLX visual with a depth buffer at depth %d",
                DefaultDepth(display, screen));
  return chosen;
}

}  // namespace hollow::x11

// The window's configuration is the only format it can take; its number is
// the GLX configuration id. It is offered if it meets the request.
int WINAPI ChoosePixelFormat(HDC dc, const PIXELFORMATDESCRIPTOR* request) {
  DisplayState& s = hollow::x11::state();
  if (!hollow::x11::liveWindow(dc) || !request) return 0;
  if (!s.config) return 0;  // the reason was noted when the window was made
  Display* display = s.display;
  const DWORD needed = PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL;
  bool meets = (request->dwFlags & needed) == needed && request->iPixelType == PFD_TYPE_RGBA &&
               ((request->dwFlags & PFD_DOUBLEBUFFER) == 0 || configAttribute(display, s.config, GLX_DOUBLEBUFFER)) &&
               request->cColorBits <= configAttribute(display, s.config, GLX_BUFFER_SIZE) &&
               request->cAlphaBits <= configAttribute(display, s.config, GLX_ALPHA_SIZE) &&
               (request->cDepthBits == 0 || configAttribute(display, s.config, GLX_DEPTH_SIZE) > 0) &&
               request->cStencilBits <= configAttribute(display, s.config, GLX_STENCIL_SIZE);
  if (!meets) {
    hollow::x11::noteProblem("the window's GLX configuration 0x%x does not meet the pixel-format request",
                             s.configId);
    return 0;
  }
  return s.configId;
}

BOOL WINAPI SetPixelFormat(HDC dc, int format, const PIXELFORMATDESCRIPTOR*) {
  DisplayState& s = hollow::x11::state();
  if (!hollow::x11::liveWindow(dc) || !s.config || format != s.configId) return FALSE;
  s.formatSet = true;
  return TRUE;
}

// A context of the legacy kind, which is the compatibility profile of the
// highest version the driver offers, as wglCreateContext gives on Windows.
HGLRC WINAPI wglCreateContext(HDC dc) {
  DisplayState& s = hollow::x11::state();
  if (!hollow::x11::liveWindow(dc) || !s.formatSet) return nullptr;
  hollow::x11::beginTrap();
  GLXContext context = glXCreateNewContext(s.display, s.config, GLX_RGBA_TYPE, nullptr, True);
  if (!hollow::x11::endTrap() || !context) {
    if (!s.problem[0]) hollow::x11::noteProblem("glXCreateNewContext gave no context");
    if (context) glXDestroyContext(s.display, context);
    return nullptr;
  }
  return reinterpret_cast<HGLRC>(context);
}

BOOL WINAPI wglMakeCurrent(HDC dc, HGLRC context) {
  DisplayState& s = hollow::x11::state();
  if (!s.display) return FALSE;
  if (!context) return glXMakeCurrent(s.display, None, nullptr) ? TRUE : FALSE;
  Window window = hollow::x11::liveWindow(dc);
  if (!window) return FALSE;
  hollow::x11::beginTrap();
  Bool made = glXMakeCurrent(s.display, window, reinterpret_cast<GLXContext>(context));
  if (!hollow::x11::endTrap() || !made) {
    if (!s.problem[0]) hollow::x11::noteProblem("glXMakeCurrent failed");
    return FALSE;
  }
  return TRUE;
}

BOOL WINAPI wglDeleteContext(HGLRC context) {
  DisplayState& s = hollow::x11::state();
  if (!s.display || !context) return FALSE;
  glXDestroyContext(s.display, reinterpret_cast<GLXContext>(context));
  return TRUE;
}

// GLX hands out an address for any name that starts with "gl", implemented
// or not: a missing capability shows in GL_VERSION, not here.
PROC WINAPI wglGetProcAddress(LPCSTR name) {
  return glXGetProcAddress(reinterpret_cast<const GLubyte*>(name));
}
