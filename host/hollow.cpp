// hollow: covers the primary screen with a borderless window, computes the
// picture once into an offscreen texture in 64 rectangles, then shows that
// texture until Escape.
//
// One routine, straight through, on the process's only thread, with no
// run-time library and no heap: everything it keeps lives in its stack frame.
// It is written against Win32 and WGL (ANSI forms) and builds unchanged
// against windows.h and opengl32 and, on Linux, against the layer in platform/.
#ifdef _WIN32
#include <windows.h>
#else
#include "win32_x11.h"
#endif
#include <GL/gl.h>

#include "gl_entry_points.h"
#include "program_text.h"
#include "tile_order.h"

// GL 2.0 to 3.2 values that the system's GL 1.1 header may lack.
#ifndef GL_FRAGMENT_SHADER
#define GL_FRAGMENT_SHADER 0x8B30
#endif
#ifndef GL_COMPILE_STATUS
#define GL_COMPILE_STATUS 0x8B81
#endif
#ifndef GL_LINK_STATUS
#define GL_LINK_STATUS 0x8B82
#endif
#ifndef GL_FRAMEBUFFER
#define GL_FRAMEBUFFER 0x8D40
#endif
#ifndef GL_COLOR_ATTACHMENT0
#define GL_COLOR_ATTACHMENT0 0x8CE0
#endif
#ifndef GL_FRAMEBUFFER_COMPLETE
#define GL_FRAMEBUFFER_COMPLETE 0x8CD5
#endif
#ifndef GL_CONTEXT_FLAGS
#define GL_CONTEXT_FLAGS 0x821E
#endif
#ifndef GL_CONTEXT_FLAG_FORWARD_COMPATIBLE_BIT
#define GL_CONTEXT_FLAG_FORWARD_COMPATIBLE_BIT 0x1
#endif
#ifndef GL_CONTEXT_PROFILE_MASK
#define GL_CONTEXT_PROFILE_MASK 0x9126
#endif
#ifndef GL_CONTEXT_CORE_PROFILE_BIT
#define GL_CONTEXT_CORE_PROFILE_BIT 0x1
#endif

// The fragment program's text, handed to the driver through this pointer.
static const char* const programText = hollowProgramText;

// The failure report's text is put together here, without a run-time library.
// Copies text to out, stopping at last; returns the end of what was written.
static char* appendText(char* out, char* const last, const char* text) {
  for (; text && *text && out < last; ++text) *out++ = *text;
  return out;
}

// Writes a number in decimal, as appendText does text.
static char* appendNumber(char* out, char* const last, unsigned value) {
  char digits[10];  // enough for any 32-bit value
  int count = 0;
  do {
    digits[count++] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value);
  while (count && out < last) *out++ = digits[--count];
  return out;
}

static char* appendSize(char* out, char* const last, int width, int height) {
  out = appendNumber(out, last, static_cast<unsigned>(width));
  out = appendText(out, last, "x");
  return appendNumber(out, last, static_cast<unsigned>(height));
}

// A missing capability ends the program with code 1 and says which one,
// followed by detail where there is some (a name, a version, the driver's
// log), rather than leaving a black screen. A step that failed because the
// window had been closed from outside is no missing capability: the program
// ends as it does when the window is closed while the picture is shown.
[[noreturn]] __attribute__((noinline, cold)) static void reportFailure(HWND window, const char* text,
                                                                      const char* detail) {
  if (window && !IsWindow(window)) {
    ShowCursor(TRUE);
    ExitProcess(0);
  }
  char message[2400];
  char* const last = message + sizeof message - 1;
  *appendText(appendText(message, last, text), last, detail) = 0;
  ShowCursor(TRUE);
  MessageBoxA(NULL, message, "hollow", MB_OK | MB_ICONERROR);
  ExitProcess(1);
}

// A compile or link that failed, with the driver's log of it.
typedef decltype(GlEntryPoints::GetShaderInfoLog) GetInfoLogCall;  // and GetProgramInfoLog
[[noreturn]] __attribute__((noinline, cold)) static void reportBuildFailure(HWND window, GetInfoLogCall getLog,
                                                                           GLuint object, const char* text) {
  char log[2048];
  log[0] = 0;
  getLog(object, sizeof log, NULL, log);
  reportFailure(window, text, log);
}

// The texture and the viewport both span the screen, so the driver's largest
// texture and its largest viewport bound the screen it can draw; the report
// names both beside the screen's size.
[[noreturn]] __attribute__((noinline, cold)) static void reportOffscreenFailure(HWND window, int width, int height,
                                                                               GLint textureLimit,
                                                                               const GLint viewportLimit[2]) {
  char detail[160];
  char* const last = detail + sizeof detail - 1;
  char* out = appendText(detail, last, ": the screen is ");
  out = appendSize(out, last, width, height);
  out = appendText(out, last, " pixels, the driver's largest texture ");
  out = appendSize(out, last, textureLimit, textureLimit);
  out = appendText(out, last, " and largest viewport ");
  *appendSize(out, last, viewportLimit[0], viewportLimit[1]) = 0;
  reportFailure(window, "the offscreen framebuffer cannot be drawn into", detail);
}

extern "C" void WINAPI hollowMain(void) {
  const int width = GetSystemMetrics(SM_CXSCREEN);
  const int height = GetSystemMetrics(SM_CYSCREEN);

  // The predefined "static" class: no class to register, no window procedure.
  HWND window = CreateWindowExA(0, "static", NULL, WS_POPUP | WS_VISIBLE, 0, 0, width, height, NULL, NULL, NULL, NULL);
  if (!window) reportFailure(NULL, "cannot open a full-screen window", NULL);
  ShowCursor(FALSE);
  HDC dc = GetDC(window);

  PIXELFORMATDESCRIPTOR request = {};
  request.nSize = 40;
  request.nVersion = 1;
  request.dwFlags = PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL | PFD_DOUBLEBUFFER;
  request.iPixelType = PFD_TYPE_RGBA;
  request.cColorBits = 32;
  request.cAlphaBits = 8;
  request.cDepthBits = 32;
  const int format = ChoosePixelFormat(dc, &request);
  if (!format || !SetPixelFormat(dc, format, &request))
    reportFailure(window, "no double-buffered RGBA pixel format with a depth buffer for the window", NULL);

  HGLRC context = wglCreateContext(dc);
  if (!context || !wglMakeCurrent(dc, context)) reportFailure(window, "cannot create an OpenGL context", NULL);
  SwapBuffers(dc);

  // glFramebufferTexture arrived with OpenGL 3.2. The fetched addresses cannot
  // tell: some systems hand one out for any name.
  const char* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
  if (!version) version = "";
  int major = 0;
  int minor = 0;
  const char* digit = version;
  for (; *digit >= '0' && *digit <= '9'; ++digit) major = major * 10 + (*digit - '0');
  if (*digit == '.')
    for (++digit; *digit >= '0' && *digit <= '9'; ++digit) minor = minor * 10 + (*digit - '0');
  // An indirect GLX context, for one, answers with an empty string.
  if (!*version) reportFailure(window, "OpenGL 3.2 or later is needed; the driver gave no version", NULL);
  if (major < 3 || (major == 3 && minor < 2))
    reportFailure(window, "OpenGL 3.2 or later is needed; the driver offers ", version);

  // Both passes draw with fixed-function calls (glRectf, glBegin,
  // glEnable(GL_TEXTURE_2D)), which a core-profile or forward-compatible
  // context refuses one by one, leaving the screen black. A 3.2 context answers
  // both queries; a compatibility-profile one sets neither bit.
  GLint profile = 0;
  GLint flags = 0;
  glGetIntegerv(GL_CONTEXT_PROFILE_MASK, &profile);
  glGetIntegerv(GL_CONTEXT_FLAGS, &flags);
  if ((profile & GL_CONTEXT_CORE_PROFILE_BIT) || (flags & GL_CONTEXT_FLAG_FORWARD_COMPATIBLE_BIT))
    reportFailure(window,
                  "a compatibility-profile OpenGL context is needed, not a core-profile or forward-compatible one; "
                  "the driver offers ",
                  version);

  union {
    GlEntryPoints gl;
    PROC slot[GL_ENTRY_POINT_COUNT];
  } entry;
  const char* name = glEntryPointNames;
  for (int i = 0; i < GL_ENTRY_POINT_COUNT; ++i) {
    entry.slot[i] = wglGetProcAddress(name);
    // Some Windows drivers answer an unknown name with 1, 2, 3 or -1.
    const INT_PTR address = reinterpret_cast<INT_PTR>(entry.slot[i]);
    if (address >= -1 && address <= 3) reportFailure(window, "the OpenGL driver does not offer ", name);
    while (*name++) {
    }
  }
  const GlEntryPoints& gl = entry.gl;

  // No vertex shader: vertex processing stays fixed-function.
  GLint built = 0;
  const GLuint program = gl.CreateProgram();
  const GLuint shader = gl.CreateShader(GL_FRAGMENT_SHADER);
  gl.ShaderSource(shader, 1, &programText, NULL);
  gl.CompileShader(shader);
  gl.GetShaderiv(shader, GL_COMPILE_STATUS, &built);
  if (!built) reportBuildFailure(window, gl.GetShaderInfoLog, shader, "the fragment program does not compile:\n");
  gl.AttachShader(program, shader);
  gl.LinkProgram(program);
  gl.GetProgramiv(program, GL_LINK_STATUS, &built);
  if (!built) reportBuildFailure(window, gl.GetProgramInfoLog, program, "the fragment program does not link:\n");

  // The offscreen target: an 8-bit RGB texture the size of the screen.
  GLuint framebuffer = 0;
  gl.GenFramebuffers(1, &framebuffer);
  gl.BindFramebuffer(GL_FRAMEBUFFER, framebuffer);
  GLuint texture = 0;
  glGenTextures(1, &texture);
  glBindTexture(GL_TEXTURE_2D, texture);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, width, height, 0, GL_RGB, GL_UNSIGNED_BYTE, NULL);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  gl.FramebufferTexture(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, texture, 0);
  const GLenum drawBuffers[1] = {GL_COLOR_ATTACHMENT0};
  gl.DrawBuffers(1, drawBuffers);

  // A screen beyond the largest viewport would be drawn only in part, with the
  // framebuffer complete.
  GLint textureLimit = 0;
  GLint viewportLimit[2] = {0, 0};
  glGetIntegerv(GL_MAX_TEXTURE_SIZE, &textureLimit);
  glGetIntegerv(GL_MAX_VIEWPORT_DIMS, viewportLimit);
  if (width > textureLimit || height > textureLimit || width > viewportLimit[0] || height > viewportLimit[1] ||
      gl.CheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE)
    reportOffscreenFailure(window, width, height, textureLimit, viewportLimit);

  // R is the program's only uniform: location 0.
  gl.UseProgram(program);
  gl.Uniform2f(0, static_cast<float>(static_cast<unsigned>(width)), static_cast<float>(static_cast<unsigned>(height)));

  // The picture, once, tile by tile in the fixed order (tile_order.h). Every
  // swap closes one submission, so the driver gets the heavy per-pixel work in
  // 64 pieces; the window's own back buffer is not drawn into, so the swaps
  // show nothing of it yet.
  for (int i = 0; i < hollow::kTileCount; ++i) {
    const hollow::Tile tile = hollow::tileAt(i);
    glRectf(tile.x0, tile.y0, tile.x1, tile.y1);
    SwapBuffers(dc);
  }
  gl.BindFramebuffer(GL_FRAMEBUFFER, 0);

  // Show the texture, one texel a pixel, until Escape.
  MSG message;
  for (;;) {
    while (PeekMessageA(&message, NULL, 0, 0, PM_REMOVE)) DispatchMessageA(&message);
    // The system closed the window (from outside the program): end as after Escape.
    if (!IsWindow(window)) {
      window = NULL;
      break;
    }
    gl.UseProgram(0);
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, texture);
    glBegin(GL_QUADS);
    glTexCoord2f(0.0f, 0.0f);
    glVertex2f(-1.0f, -1.0f);
    glTexCoord2f(1.0f, 0.0f);
    glVertex2f(1.0f, -1.0f);
    glTexCoord2f(1.0f, 1.0f);
    glVertex2f(1.0f, 1.0f);
    glTexCoord2f(0.0f, 1.0f);
    glVertex2f(-1.0f, 1.0f);
    glEnd();
    SwapBuffers(dc);
    if (GetAsyncKeyState(VK_ESCAPE)) break;
  }

  if (context) {
    wglMakeCurrent(NULL, NULL);
    wglDeleteContext(context);
  }
  if (window) DestroyWindow(window);
  ShowCursor(TRUE);
  ExitProcess(0);
}
