#include "headless_gl.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>

#include <cstdio>
#include <vector>

#include "still_messages.h"

namespace hollow {

namespace {

using command::fill;
using namespace still;  // the messages

// EGL's error codes by name, in the order of their values from 0x3000.
const char* const kEglErrorNames[] = {
    "EGL_SUCCESS",         "EGL_NOT_INITIALIZED", "EGL_BAD_ACCESS",        "EGL_BAD_ALLOC",
    "EGL_BAD_ATTRIBUTE",   "EGL_BAD_CONFIG",      "EGL_BAD_CONTEXT",       "EGL_BAD_CURRENT_SURFACE",
    "EGL_BAD_DISPLAY",     "EGL_BAD_MATCH",       "EGL_BAD_NATIVE_PIXMAP", "EGL_BAD_NATIVE_WINDOW",
    "EGL_BAD_PARAMETER",   "EGL_BAD_SURFACE",     "EGL_CONTEXT_LOST"};

// Names the failed call and EGL's reason. Call it right after the failing
// call: any later EGL call, eglTerminate included, replaces the error.
std::string eglFailure(const char* call) {
  EGLint error = eglGetError();
  char code[16];
  std::snprintf(code, sizeof code, "0x%04x", static_cast<unsigned>(error));
  std::string name = error >= EGL_SUCCESS && error <= EGL_CONTEXT_LOST ? kEglErrorNames[error - EGL_SUCCESS] : "an unknown EGL error";
  return fill(kEglCallFailed, {call, name, code});
}

EGLDisplay platformDisplay(EGLenum platform, void* native) {
  auto getPlatformDisplay =
      reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
  if (!getPlatformDisplay) throw GlError(fill(kNoPlatformDisplays, {}));
  return getPlatformDisplay(platform, native, nullptr);
}

// How messages and the log name where the display came from.
std::string deviceName(const EglDevice& device) { return "EGL device " + std::to_string(device.index); }
constexpr char kSurfacelessName[] = "EGL's surfaceless platform";

}  // namespace

std::string HeadlessGl::open(void* display) {
  if (display == EGL_NO_DISPLAY) return eglFailure("eglGetPlatformDisplayEXT");
  if (!eglInitialize(display, nullptr, nullptr)) return eglFailure("eglInitialize");
  if (!eglBindAPI(EGL_OPENGL_API)) {
    std::string failure = eglFailure("eglBindAPI(EGL_OPENGL_API)");
    eglTerminate(display);
    return failure;
  }
  const EGLint attributes[] = {EGL_CONTEXT_MAJOR_VERSION, 3, EGL_CONTEXT_MINOR_VERSION, 2,
                               EGL_CONTEXT_OPENGL_PROFILE_MASK, EGL_CONTEXT_OPENGL_COMPATIBILITY_PROFILE_BIT, EGL_NONE};
  EGLContext context = eglCreateContext(display, EGL_NO_CONFIG_KHR, EGL_NO_CONTEXT, attributes);
  if (context == EGL_NO_CONTEXT) {
    std::string failure = eglFailure("eglCreateContext (OpenGL 3.2 compatibility profile)");
    eglTerminate(display);
    return failure;
  }
  if (!eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, context)) {
    std::string failure = eglFailure("eglMakeCurrent without a surface");
    eglDestroyContext(display, context);
    eglTerminate(display);
    return failure;
  }
  display_ = display;
  context_ = context;
  return "";
}

std::string HeadlessGl::openSurfaceless() {
  EGLDisplay surfaceless = platformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY);
  const std::string failure =
      surfaceless == EGL_NO_DISPLAY ? fill(kNoSurfacelessDisplay, {}) : open(surfaceless);
  if (failure.empty()) source_ = kSurfacelessName;
  return failure.empty() ? "" : fill(kAttemptFailed, {kSurfacelessName, failure});
}

HeadlessGl::HeadlessGl() {
  // Each attempt that fails, named by where it was made.
  std::string failures;
  const std::vector<EglDevice> devices = eglDevices();
  if (devices.empty()) failures = fill(kNoDevicesOffered, {});
  for (const EglDevice& device : devices) {
    std::string failure = open(platformDisplay(EGL_PLATFORM_DEVICE_EXT, device.handle));
    if (failure.empty()) {
      source_ = deviceName(device);
      return;
    }
    failures += (failures.empty() ? "" : "; ") + fill(kAttemptFailed, {deviceName(device), failure});
  }
  const std::string failure = openSurfaceless();
  if (!failure.empty()) throw GlError(fill(kNothingStarts, {failures + "; " + failure}));
}

HeadlessGl::HeadlessGl(Surfaceless) {
  const std::string failure = openSurfaceless();
  if (!failure.empty()) throw GlError(failure);
}

HeadlessGl::HeadlessGl(const EglDevice& device) {
  std::string failure = open(platformDisplay(EGL_PLATFORM_DEVICE_EXT, device.handle));
  if (!failure.empty()) throw GlError(fill(kAttemptFailed, {deviceName(device), failure}));
  source_ = deviceName(device);
}

std::string HeadlessGl::renderer() const {
  const char* name = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
  return name ? name : "an unnamed renderer";
}

HeadlessGl::~HeadlessGl() {
  eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
  eglDestroyContext(display_, context_);
  eglTerminate(display_);
}

namespace {

// The driver's log of a shader or program that failed to build.
template <typename GetNumber, typename GetLog>
std::string buildLog(GLuint object, GetNumber getNumber, GetLog getLog) {
  GLint length = 0;
  getNumber(object, GL_INFO_LOG_LENGTH, &length);
  std::vector<char> log(length + 1);
  getLog(object, length + 1, nullptr, log.data());
  return log.data();
}

}  // namespace

GLuint buildFragmentProgram(const std::string& text) {
  GLuint shader = glCreateShader(GL_FRAGMENT_SHADER);
  const char* source = text.c_str();
  glShaderSource(shader, 1, &source, nullptr);
  glCompileShader(shader);
  GLint ok = 0;
  glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
  if (!ok) {
    std::string log = buildLog(shader, glGetShaderiv, glGetShaderInfoLog);
    glDeleteShader(shader);
    throw GlError(fill(kProgramFails, {"compile"}) + "\n" + log);
  }
  GLuint program = glCreateProgram();
  glAttachShader(program, shader);
  glLinkProgram(program);
  glDeleteShader(shader);
  glGetProgramiv(program, GL_LINK_STATUS, &ok);
  if (!ok) {
    std::string log = buildLog(program, glGetProgramiv, glGetProgramInfoLog);
    glDeleteProgram(program);
    throw GlError(fill(kProgramFails, {"link"}) + "\n" + log);
  }
  return program;
}

RenderTarget::RenderTarget(int w, int h, GLint internalFormat) : width(w), height(h) {
  glGenTextures(1, &texture);
  glBindTexture(GL_TEXTURE_2D, texture);
  glTexImage2D(GL_TEXTURE_2D, 0, internalFormat, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glGenFramebuffers(1, &framebuffer);
  glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
  glFramebufferTexture(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, texture, 0);
  const GLenum drawBuffer = GL_COLOR_ATTACHMENT0;
  glDrawBuffers(1, &drawBuffer);
  GLenum status = glCheckFramebufferStatus(GL_FRAMEBUFFER);
  if (status != GL_FRAMEBUFFER_COMPLETE) {
    char code[16];
    std::snprintf(code, sizeof code, "0x%04x", status);
    throw GlError(fill(kTargetIncomplete, {code}));
  }
  glViewport(0, 0, w, h);
}

RenderTarget::~RenderTarget() {
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  glDeleteFramebuffers(1, &framebuffer);
  glDeleteTextures(1, &texture);
}

}  // namespace hollow
