// The GL entry points beyond the system GL library, fetched by name into a
// table of fixed order. The list is written once, as X(name, result,
// parameters) with the name less its "gl", and expanded into the table's
// typed members and the NUL-joined names, so the three cannot drift apart.
//
// The first twelve draw the picture; the rest only check that the program was
// built and the framebuffer can be drawn into.
#pragma once

#define HOLLOW_GL_ENTRY_POINTS(X)                                                                  \
  X(CreateProgram, GLuint, (void))                                                                 \
  X(CreateShader, GLuint, (GLenum type))                                                           \
  X(ShaderSource, void, (GLuint shader, GLsizei count, const char* const* text, const GLint* lengths)) \
  X(CompileShader, void, (GLuint shader))                                                          \
  X(AttachShader, void, (GLuint program, GLuint shader))                                           \
  X(LinkProgram, void, (GLuint program))                                                           \
  X(UseProgram, void, (GLuint program))                                                            \
  X(GenFramebuffers, void, (GLsizei count, GLuint* framebuffers))                                  \
  X(BindFramebuffer, void, (GLenum target, GLuint framebuffer))                                    \
  X(FramebufferTexture, void, (GLenum target, GLenum attachment, GLuint texture, GLint level))     \
  X(DrawBuffers, void, (GLsizei count, const GLenum* buffers))                                     \
  X(Uniform2f, void, (GLint location, GLfloat x, GLfloat y))                                       \
  X(GetShaderiv, void, (GLuint shader, GLenum name, GLint* value))                                 \
  X(GetShaderInfoLog, void, (GLuint shader, GLsizei size, GLsizei* length, char* log))             \
  X(GetProgramiv, void, (GLuint program, GLenum name, GLint* value))                               \
  X(GetProgramInfoLog, void, (GLuint program, GLsizei size, GLsizei* length, char* log))           \
  X(CheckFramebufferStatus, GLenum, (GLenum target))

// gl.CreateProgram() calls glCreateProgram through the table.
#define HOLLOW_GL_MEMBER(name, result, parameters) result(APIENTRY* name) parameters;
struct GlEntryPoints {
  HOLLOW_GL_ENTRY_POINTS(HOLLOW_GL_MEMBER)
};
#undef HOLLOW_GL_MEMBER

#define HOLLOW_GL_ONE(name, result, parameters) +1
enum { GL_ENTRY_POINT_COUNT = 0 HOLLOW_GL_ENTRY_POINTS(HOLLOW_GL_ONE) };
#undef HOLLOW_GL_ONE
// The table is filled slot by slot as an array of addresses.
static_assert(sizeof(GlEntryPoints) == GL_ENTRY_POINT_COUNT * sizeof(PROC), "one address a slot");

// "glCreateProgram\0glCreateShader\0...": the names in slot order, each
// followed by its NUL.
#define HOLLOW_GL_NAME(name, result, parameters) "gl" #name "\0"
static const char glEntryPointNames[] = HOLLOW_GL_ENTRY_POINTS(HOLLOW_GL_NAME);
#undef HOLLOW_GL_NAME
