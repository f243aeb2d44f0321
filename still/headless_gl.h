// A GL 4.5 compatibility context with no window (EGL: a device of the device
// platform, or the surfaceless platform), and the few GL steps the still
// renderer and the test probes share.
#pragma once

#include <stdexcept>
#include <string>

#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>
#include <GL/glext.h>

#include "egl_devices.h"

namespace hollow {

struct GlError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Owns the EGL display and context; the context is current while it lives.
class HeadlessGl {
 public:
  // The first device that initialises and gives a context; where none does,
  // or the client offers no devices, the surfaceless platform. Where that
  // fails too, throws GlError naming each attempt and its reason.
  HeadlessGl();
  // That device and no other; throws GlError naming EGL's reason.
  explicit HeadlessGl(const EglDevice& device);
  // Mesa's surfaceless platform and no device; throws GlError naming it.
  struct Surfaceless {};
  explicit HeadlessGl(Surfaceless);
  ~HeadlessGl();
  HeadlessGl(const HeadlessGl&) = delete;
  HeadlessGl& operator=(const HeadlessGl&) = delete;

  // The driver's GL_RENDERER string.
  std::string renderer() const;
  // Where the display came from: "EGL device 0", "EGL's surfaceless platform",
  // and why it was chosen where chosenBecause said so.
  const std::string& source() const { return source_; }
  void chosenBecause(const std::string& why) { source_ += " (" + why + ")"; }

 private:
  // Makes a context on `display` current; on failure leaves nothing open and
  // returns EGL's reason.
  std::string open(void* display);
  // The same on the surfaceless platform; its failure is named as the
  // platform's.
  std::string openSurfaceless();
  void* display_ = nullptr;
  void* context_ = nullptr;
  std::string source_;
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
