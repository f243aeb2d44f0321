// A GL 4.5 compatibility context with no window (EGL, surfaceless), and the
// few GL steps the still renderer and the test probes share.
#pragma once

#include <stdexcept>
#include <string>

#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>
#include <GL/glext.h>

namespace hollow {

struct GlError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Owns the EGL display and context; the context is current while it lives.
class HeadlessGl {
 public:
  HeadlessGl();
  ~HeadlessGl();
  HeadlessGl(const HeadlessGl&) = delete;
  HeadlessGl& operator=(const HeadlessGl&) = delete;

 private:
  void* display_;
  void* context_;
};

// Compiles and links a fragment program with fixed-function vertex processing;
// throws GlError with the driver's log when either step fails.
GLuint buildFragmentProgram(const std::string& text);

// A framebuffer with one colour texture of the given size and internal format.
struct RenderTarget {
  RenderTarget(int width, int height, GLint internalFormat);
  ~RenderTarget();
  RenderTarget(const RenderTarget&) = delete;
  RenderTarget& operator=(const RenderTarget&) = delete;
  GLuint framebuffer = 0;
  GLuint texture = 0;
  int width, height;
};

}  // namespace hollow
