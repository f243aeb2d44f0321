// The stored program text: its form, that the driver takes it at its default
// GLSL version, that the reference validator takes it, and the joiner's rules.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "headless_gl.h"
#include "joiner.h"
#include "name_shortener.h"
#include "program_text.h"
#include "routine_editor.h"
#include "variants.h"

namespace {

const std::string kStored(hollowProgramText);

// Every word of a text, numbers' exponents included.
std::set<std::string> wordsOf(const std::string& text) {
  std::set<std::string> words;
  const std::regex word(R"([A-Za-z_]\w*)");
  for (auto it = std::sregex_iterator(text.begin(), text.end(), word); it != std::sregex_iterator(); ++it)
    words.insert(it->str());
  return words;
}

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

// A text built on the driver: its uniforms' locations by name, and how many it has.
struct Uniforms {
  std::map<std::string, GLint> location;
  GLint count = 0;
};
Uniforms uniformsOf(const std::string& text, const std::vector<std::string>& names) {
  hollow::HeadlessGl gl;
  GLuint program = hollow::buildFragmentProgram(text);
  Uniforms u;
  for (const std::string& name : names) u.location[name] = glGetUniformLocation(program, name.c_str());
  glGetProgramiv(program, GL_ACTIVE_UNIFORMS, &u.count);
  glDeleteProgram(program);
  return u;
}

TEST(StoredText, CompilesOnTheDriverWithROnlyUniformAtLocationZero) {
  Uniforms u = uniformsOf(kStored, {"R"});
  EXPECT_EQ(u.location["R"], 0) << "the host sets R at location 0 without looking it up";
  EXPECT_EQ(u.count, 1);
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
      {"a = p .x + 1.0e-3 - b;", "a=p.x+1.0e-3-b;"},
      {"x = y / /z;", "x=y/ /z;"},  // not a comment to the end of the one line
  };
  for (const Row& row : rows) EXPECT_EQ(hollow::joinGlsl({{"case", row.in}}), row.out) << row.in;
  EXPECT_EQ(hollow::joinGlsl({{"one", "float a;\n"}, {"two", "float b;"}}), "float a;float b;");
  EXPECT_EQ(hollow::joinGlsl({{"one", "int a"}, {"two", "b;"}}), "int a b;") << "file edges separate tokens";
}

TEST(NameShortener, ShortensDeclaredNamesAndKeepsGlslsOwn) {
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

TEST(NameShortener, ACommaInADeclarationDeclaresTheNameAfterIt) {
  struct Row { const char* in; const char* out; };
  const Row rows[] = {
      // total and other three times each, f once; among equals the names go in
      // character order (upper case first).
      {"float f(){float total,other;total=1.0;other=2.0;return total+other;}",
       "float c(){float b,a;b=1.0;a=2.0;return b+a;}"},
      // The comma inside the call declares nothing: kept is no name of the text's own.
      {"float f(float x){float low=min(x,kept),high;high=low;return high;}",
       "float d(float c){float b=min(c,kept),a;a=b;return a;}"},
      // A struct body followed by a name declares a variable of that struct.
      {"struct Hit{float depth;}hit;float f(){return hit.depth;}", "struct c{float a;}b;float d(){return b.a;}"},
  };
  for (const Row& row : rows) EXPECT_EQ(hollow::shortenNames(row.in), row.out) << row.in;

  struct Declares { const char* text; std::vector<std::string> names; };
  const Declares lists[] = {
      {"struct Pair{float near,far;};Pair pair;float f(){return pair.near+pair.far;}", {"near", "far", "pair"}},
      {"void f(){for(int index=0,limit=3;index<limit;index++){}}", {"index", "limit"}},
      {"float f(){float values[2],count;count=values[1];return count;}", {"values", "count"}},
      {"float f(){vec2 p=vec2(1.0,2.0),swapped=p.yx,sum;sum=p+swapped;return sum.x;}", {"swapped", "sum"}},
      {"float f(float first,float second){return first+second;}", {"first", "second"}},
      {"struct Hit{float depth;}hits[2],best;float f(){return best.depth+hits[1].depth;}", {"hits", "best", "depth"}},
  };
  for (const Declares& list : lists) {
    const std::set<std::string> words = wordsOf(hollow::shortenNames(list.text));
    for (const std::string& name : list.names) EXPECT_EQ(words.count(name), 0u) << name << " kept in " << list.text;
  }
}

TEST(NameShortener, AFieldNamedLikeASwizzleLeavesTheSwizzlesAlone) {
  // A field x, a vec2 p and a vec3 field: only hit.x is the field.
  const std::string in =
      "struct Hit{float x;vec3 normal;};Hit hit;vec2 p;float f(){hit.x=p.x;return hit.normal.x+p.y;}";
  EXPECT_EQ(hollow::shortenNames(in), "struct d{float a;vec3 e;};d b;vec2 c;float f(){b.a=c.x;return b.e.x+c.y;}");
}

TEST(NameShortener, RefusesToGuessBetweenFieldAndSwizzle) {
  struct Row { const char* text; const char* what; };
  const Row rows[] = {
      {"struct Hit{float x;};Hit hits[2];float f(){return hits[1].x;}", "a field x after an array element"},
      {"struct Hit{float y;};Hit g();float f(){return g().y;}", "a field y after a call"},
      {"struct Hit{float w;};Hit s;float f(){vec3 s=vec3(1.0);return s.x;}", "s both a struct and a vec3"},
  };
  for (const Row& row : rows) EXPECT_THROW(hollow::shortenNames(row.text), std::runtime_error) << row.what;
  EXPECT_EQ(hollow::shortenNames("struct Hit{float depth;};Hit hits[2];float f(){return hits[1].depth;}"),
            "struct a{float b;};a c[2];float d(){return c[1].b;}")
      << "a field that cannot be a swizzle is renamed after any expression";
}

TEST(RoutineEditor, IntegerConstantsBecomeTheirNumbers) {
  EXPECT_EQ(hollow::integerConstantsAsLiterals(
                "const int SLOT_GOLD=3;const int SLOT_COUNT=11;float slots[SLOT_COUNT];"
                "void f(){slots[SLOT_GOLD]=1.0;for(int k=SLOT_GOLD;k<SLOT_COUNT;k++)slots[k]=0.0;}"),
            "float slots[11];void f(){slots[3]=1.0;for(int k=3;k<11;k++)slots[k]=0.0;}");
  EXPECT_EQ(hollow::integerConstantsAsLiterals("const float FAR=999.0;const int N=2*3;float f(){return FAR;}"),
            "const float FAR=999.0;const int N=2*3;float f(){return FAR;}")
      << "only integer constants written as a whole number";
  EXPECT_THROW(hollow::integerConstantsAsLiterals("const int N=1;void f(){float N=2.0;}"), std::runtime_error)
      << "a name declared again in a routine";
  EXPECT_THROW(hollow::integerConstantsAsLiterals("const int N=1;const int N=2;"), std::runtime_error);
}

TEST(StoredText, DeclaredNamesAreOneOrTwoCharacters) {
  // Everything the program declares after a type, its own struct types
  // included: routines, variables, parameters, fields.
  std::string types = "float|int|bool|void|vec[234]|struct";
  const std::regex structType(R"(\bstruct ([A-Za-z_][A-Za-z0-9_]*))");
  for (auto it = std::sregex_iterator(kStored.begin(), kStored.end(), structType); it != std::sregex_iterator(); ++it)
    types += "|" + (*it)[1].str();
  std::regex declaration(R"(\b()" + types + R"() ([A-Za-z_][A-Za-z0-9_]*))");
  for (auto it = std::sregex_iterator(kStored.begin(), kStored.end(), declaration); it != std::sregex_iterator(); ++it) {
    std::string name = (*it)[2];
    if (name != "main") EXPECT_LE(name.size(), 2u) << name;
  }
}

// The names GLSL's reference compiler sees declared in a program text, read
// from its intermediate tree: the routines it defines, the variables and
// parameters it holds, the struct types of the routines' signatures and their
// fields; the integer constants among them apart.
struct CompilerNames {
  std::set<std::string> all, integerConstants;
};
CompilerNames compilerNames(const std::string& path) {
  const std::string command = "glslangValidator -i -d -S frag '" + path + "'";
  std::string tree;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) ADD_FAILURE() << "cannot run " << command;
  else {
    char buffer[4096];
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) tree.append(buffer, n);
    EXPECT_EQ(pclose(pipe), 0) << command;
  }
  CompilerNames names;
  auto collect = [&](const char* pattern, std::set<std::string>& into) {
    const std::regex r(pattern);
    for (auto it = std::sregex_iterator(tree.begin(), tree.end(), r); it != std::sregex_iterator(); ++it)
      into.insert((*it)[1]);
  };
  collect(R"(Function Definition: ([A-Za-z_]\w*)\()", names.all);
  collect(R"('([A-Za-z_]\w*)' \()", names.all);
  collect(R"(struct-([A-Za-z_]\w*)-)", names.all);
  collect(R"(\w+ ([A-Za-z_]\w*)(?=,|\}))", names.all);  // a field in structure{ global float depth, ...}
  collect(R"('([A-Za-z_]\w*)' \( const int\))", names.integerConstants);
  return names;
}

TEST(StoredText, EveryNameTheCompilerSeesDeclaredIsShortened) {
  const CompilerNames readable = compilerNames(HOLLOW_READABLE_FRAG), stored = compilerNames(HOLLOW_PROGRAM_FRAG);
  ASSERT_FALSE(readable.all.empty()) << "no names read from the compiler's tree";
  auto kept = [](const std::string& name) { return name == "main" || name.rfind("gl_", 0) == 0; };
  const std::set<std::string> storedWords = wordsOf(kStored);
  for (const std::string& name : readable.all)
    if (name.size() > 2 && !kept(name)) EXPECT_EQ(storedWords.count(name), 0u) << name << " stands in the stored text";
  for (const std::string& name : stored.all)
    if (!kept(name)) EXPECT_LE(name.size(), 2u) << name;
  EXPECT_TRUE(stored.integerConstants.empty());
  EXPECT_EQ(stored.all.size(), readable.all.size() - readable.integerConstants.size())
      << "a short name of its own for every declared name but the integer constants, which become their numbers";
}

// The slots, the step counts and the light count are named in the sources and
// written as their numbers in the stored text.
TEST(StoredText, NamesNoIntegerConstant) {
  EXPECT_EQ(kStored.find("const int"), std::string::npos);
  EXPECT_NE(kStored.find("[11]"), std::string::npos) << "the eleven slots' array";
  size_t loops = 0;
  for (size_t at = kStored.find("<256;"); at != std::string::npos; at = kStored.find("<256;", at + 1)) ++loops;
  EXPECT_EQ(loops, 2u) << "the march and the shadow march, 256 steps each";
}

TEST(RoutineEditor, EditsFindRoutinesByTheirDefinitionAndConstantsByTheirDeclaration) {
  const std::string text =
      "const float FAR=999.0;vec3 shadeRay(vec3 o);float shadeRayTwice(float x){return x;}"
      "float far(){return FAR;}vec3 shadeRay(vec3 o){if(o.x>0.0){return o;}return-o;}"
      "void main(){gl_FragColor=vec4(shadeRay(vec3(FAR)),1.0);}";
  EXPECT_EQ(hollow::routineDefinition(text, "shadeRay"), "vec3 shadeRay(vec3 o){if(o.x>0.0){return o;}return-o;}")
      << "not the declaration, not a longer name, and to the brace that closes the body";
  EXPECT_EQ(hollow::replaceRoutine(text, "far", "float far(){return 1.0;}"),
            "const float FAR=999.0;vec3 shadeRay(vec3 o);float shadeRayTwice(float x){return x;}"
            "float far(){return 1.0;}vec3 shadeRay(vec3 o){if(o.x>0.0){return o;}return-o;}"
            "void main(){gl_FragColor=vec4(shadeRay(vec3(FAR)),1.0);}");
  std::string entry = "void shippedMain(){gl_FragColor=vec4(shadeRay(vec3(FAR)),1.0);}";
  std::string renamed = hollow::renameRoutine(text, "main", "shippedMain");
  EXPECT_EQ(renamed.substr(renamed.size() - entry.size()), entry);
  EXPECT_EQ(hollow::renameRoutine(text, "shadeRay", "shipped"),
            "const float FAR=999.0;vec3 shadeRay(vec3 o);float shadeRayTwice(float x){return x;}"
            "float far(){return FAR;}vec3 shipped(vec3 o){if(o.x>0.0){return o;}return-o;}"
            "void main(){gl_FragColor=vec4(shadeRay(vec3(FAR)),1.0);}")
      << "the calls keep the old name";
  EXPECT_EQ(hollow::setConstant(text, "FAR", "5.0").substr(0, 20), "const float FAR=5.0;");
  EXPECT_EQ(hollow::constantValue(text, "FAR"), "999.0");
  EXPECT_TRUE(hollow::definesRoutine(text, "shadeRay"));
  EXPECT_FALSE(hollow::definesRoutine(text, "shade")) << "a name is matched whole";
  EXPECT_FALSE(hollow::definesRoutine("vec3 shadeRay(vec3 o);", "shadeRay")) << "a declaration defines nothing";
  EXPECT_EQ(hollow::routineDefinition(hollow::prependToRoutine(text, "far", "calls+=1.0;"), "far"),
            "float far(){calls+=1.0;return FAR;}");
  EXPECT_THROW(hollow::routineDefinition(text, "lightSurface"), std::runtime_error);
  EXPECT_THROW(hollow::routineDefinition(text, "shade"), std::runtime_error) << "a name is matched whole";
  EXPECT_THROW(hollow::setConstant(text, "far", "1.0"), std::runtime_error) << "a routine is no constant";
  EXPECT_THROW(hollow::setConstant(text, "EPSILON", "1.0"), std::runtime_error);
  EXPECT_THROW(hollow::constantValue(text, "shadeRay"), std::runtime_error);
  EXPECT_THROW(hollow::prependToRoutine(text, "lightSurface", "x;"), std::runtime_error);
}

// The still's and the web page's forms are the stored text with only their one
// change: taking the change out again gives the stored text back.
TEST(StoredText, VariantsDifferFromItOnlyByTheirEdit) {
  std::string piece = hollow::pieceVariant(kStored);
  const std::string uniform = "uniform vec2 pieceOffset;", moved = "(gl_FragCoord.xy+pieceOffset)";
  ASSERT_EQ(piece.rfind(uniform, 0), 0u);
  ASSERT_NE(piece.find(moved), std::string::npos);
  std::string back = piece.substr(uniform.size());
  back.replace(back.find(moved), moved.size(), "gl_FragCoord.xy");
  EXPECT_EQ(back, kStored);

  std::string web = hollow::webglVariant(kStored);
  const std::string prefix = "#version 300 es\nprecision highp float;\nout vec4 fragColor;\n";
  ASSERT_EQ(web.rfind(prefix, 0), 0u);
  back = web.substr(prefix.size());
  ASSERT_EQ(back.find("gl_FragColor"), std::string::npos);
  back.replace(back.find("fragColor"), 9, "gl_FragColor");
  EXPECT_EQ(back, kStored);
}

TEST(StoredText, PieceVariantCompilesWithTheOffsetAsItsSecondUniform) {
  Uniforms u = uniformsOf(hollow::pieceVariant(kStored), {"R", hollow::kPieceOffsetUniform});
  EXPECT_GE(u.location["R"], 0);
  EXPECT_GE(u.location[hollow::kPieceOffsetUniform], 0);
  EXPECT_EQ(u.count, 2);
}

TEST(StoredText, WebglVariantPassesTheReferenceValidatorAsAnEsFragmentShader) {
  std::string command = std::string("glslangValidator -S frag '") + HOLLOW_WEBGL_FRAG + "' > /dev/null";
  EXPECT_EQ(std::system(command.c_str()), 0) << command;
  EXPECT_EQ(hollow::readTextFile(HOLLOW_WEBGL_FRAG), hollow::webglVariant(kStored));
}

TEST(Joiner, RejectsWhatCannotStandInOneLine) {
  EXPECT_THROW(hollow::joinGlsl({{"directive.glsl", "#version 110\nvoid main(){}"}}), std::runtime_error);
  EXPECT_THROW(hollow::joinGlsl({{"open.glsl", "float a; /* never closed"}}), std::runtime_error);
}

}  // namespace
