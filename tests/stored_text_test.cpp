// The stored program text: its form, that the driver takes it at its default
// GLSL version, that the reference validator takes it, and the joiner's rules.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <regex>
#include <string>

#include "headless_gl.h"
#include "joiner.h"
#include "program_text.h"

namespace {

const std::string kStored(hollowProgramText);

TEST(StoredText, IsOneNulTerminatedLineWithoutCommentsOrDirectives) {
  EXPECT_EQ(sizeof hollowProgramText, kStored.size() + 1) << "exactly one NUL, at the end";
  EXPECT_EQ(kStored.find_first_of("\r\n"), std::string::npos);
  EXPECT_EQ(kStored.find("//"), std::string::npos);
  EXPECT_EQ(kStored.find("/*"), std::string::npos);
  EXPECT_EQ(kStored.find('#'), std::string::npos) << "no #version or any other directive";
  EXPECT_EQ(kStored.find("  "), std::string::npos);
  EXPECT_NE(kStored.find("void main(){"), std::string::npos);
}

TEST(StoredText, FragFileHoldsExactlyTheStoredText) {
  EXPECT_EQ(hollow::readTextFile(HOLLOW_PROGRAM_FRAG), kStored);
}

TEST(StoredText, CompilesOnTheDriverWithROnlyUniformAtLocationZero) {
  hollow::HeadlessGl gl;
  GLuint program = hollow::buildFragmentProgram(kStored);
  EXPECT_EQ(glGetUniformLocation(program, "R"), 0) << "the host sets R at location 0 without looking it up";
  GLint uniforms = 0;
  glGetProgramiv(program, GL_ACTIVE_UNIFORMS, &uniforms);
  EXPECT_EQ(uniforms, 1);
  glDeleteProgram(program);
}

TEST(StoredText, PassesTheReferenceValidatorAsADesktopFragmentShader) {
  std::string command = std::string("glslangValidator -d -S frag '") + HOLLOW_PROGRAM_FRAG + "' > /dev/null";
  EXPECT_EQ(std::system(command.c_str()), 0) << command;
}

TEST(Joiner, KeepsOnlyTheSpacesThatSeparateTokens) {
  struct Row { const char* in; const char* out; };
  const Row rows[] = {
      {"float  a = b /* c */ + 1.0 ; // tail\n", "float a=b+1.0;"},
      {"x = a - -b;", "x=a- -b;"},
      {"x = a + +b; y = a - b;", "x=a+ +b;y=a-b;"},
      {"vec3 p\n\t= vec3(1.0,\n 2.0, 3.0);", "vec3 p=vec3(1.0,2.0,3.0);"},
      {"return -log2(x);", "return-log2(x);"},
      {"a = 1.0 .xx;", "a=1.0 .xx;"},
  };
  for (const Row& row : rows) EXPECT_EQ(hollow::joinGlsl({{"case", row.in}}), row.out) << row.in;
  EXPECT_EQ(hollow::joinGlsl({{"one", "float a;\n"}, {"two", "float b;"}}), "float a;float b;");
  EXPECT_EQ(hollow::joinGlsl({{"one", "int a"}, {"two", "b;"}}), "int a b;") << "file edges separate tokens";
}

TEST(Joiner, ShortensDeclaredNamesAndKeepsGlslsOwn) {
  const std::string in =
      "struct Sample{vec3 position;float weight;};Sample surface;uniform vec2 R;"
      "float smoothMin(float a,float b){return min(a,b)+1e-3*surface.position.x+R.y;}"
      "void main(){float total=smoothMin(1.0,2.0);surface.weight=total;gl_FragColor=vec4(surface.position.xy,total,1.0);}";
  // The most used name (surface, five times) gets the first short name; the
  // swizzles, min, the exponent of 1e-3, R, main and gl_ names stay.
  EXPECT_EQ(hollow::shortenNames(in),
            "struct d{vec3 b;float h;};d a;uniform vec2 R;"
            "float g(float e,float f){return min(e,f)+1e-3*a.b.x+R.y;}"
            "void main(){float c=g(1.0,2.0);a.h=c;gl_FragColor=vec4(a.b.xy,c,1.0);}");
}

TEST(StoredText, DeclaredNamesAreOneOrTwoCharacters) {
  // Everything the program declares after a type: routines, variables, parameters.
  const std::string declaredAfterType = R"(\b(float|int|bool|void|vec[234]|struct) ([A-Za-z_][A-Za-z0-9_]*))";
  std::regex declaration(declaredAfterType);
  for (auto it = std::sregex_iterator(kStored.begin(), kStored.end(), declaration); it != std::sregex_iterator(); ++it) {
    std::string name = (*it)[2];
    if (name != "main") EXPECT_LE(name.size(), 2u) << name;
  }
}

TEST(Joiner, RejectsWhatCannotStandInOneLine) {
  EXPECT_THROW(hollow::joinGlsl({{"directive.glsl", "#version 110\nvoid main(){}"}}), std::runtime_error);
  EXPECT_THROW(hollow::joinGlsl({{"open.glsl", "float a; /* never closed"}}), std::runtime_error);
}

}  // namespace
