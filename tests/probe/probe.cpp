#include "probe.h"

#include <algorithm>
#include <memory>
#include <regex>
#include <sstream>
#include <stdexcept>

#include "headless_gl.h"
#include "routine_editor.h"

namespace hollow::probe {

namespace {

// One headless context for the whole test process.
void ensureContext() {
  static std::unique_ptr<HeadlessGl> gl = std::make_unique<HeadlessGl>();
}

std::vector<std::string> programFileNames() {
  std::vector<std::string> names;
  std::stringstream list(HOLLOW_PROGRAM_SOURCE_LIST);
  for (std::string name; std::getline(list, name, ',');) names.push_back(name);
  return names;
}

const char* const kProbeUniforms = R"(
uniform sampler2D probeInputs;
uniform vec2 probeGrid;
uniform float probeChoice;
)";

// Case (column, row) reads a from texel row 2 row and b from row 2 row + 1,
// and runs the routine numbered probeChoice.
const char* const kProbeEntry = R"(
void main() {
  vec2 cell = floor(gl_FragCoord.xy);
  float u = (cell.x + 0.5) / probeGrid.x;
  vec4 a = texture2D(probeInputs, vec2(u, (2.0 * cell.y + 0.5) / (2.0 * probeGrid.y)));
  vec4 b = texture2D(probeInputs, vec2(u, (2.0 * cell.y + 1.5) / (2.0 * probeGrid.y)));
  gl_FragColor = probeCase(a, b);
}
)";

// The probe's routines and the dispatch between them by number.
std::string dispatch(const std::vector<Routine>& routines) {
  std::string text = kProbeUniforms, choice = "vec4 probeCase(vec4 a, vec4 b) {\n";
  for (size_t i = 0; i < routines.size(); ++i) {
    const std::string name = "probeRoutine" + std::to_string(i);
    text += "vec4 " + name + "(vec4 a, vec4 b) {\n" + routines[i].body + "\n}\n";
    choice += "  if (probeChoice == " + std::to_string(i) + ".0) return " + name + "(a, b);\n";
  }
  return text + choice + "  return vec4(0.0);\n}\n" + kProbeEntry;
}

constexpr int kCasesPerRow = 1024;

}  // namespace

Vec4 at(double x, double y, double z, double w) {
  return {static_cast<float>(x), static_cast<float>(y), static_cast<float>(z), static_cast<float>(w)};
}

GlslSources programSources() {
  GlslSources sources;
  for (const std::string& name : programFileNames())
    sources.emplace_back(name, readTextFile(std::string(HOLLOW_SHADER_DIR) + "/" + name));
  return sources;
}

GlslSources programSourcesUpTo(const std::string& last) {
  GlslSources sources = programSources();
  auto it = std::find_if(sources.begin(), sources.end(), [&](const auto& s) { return s.first == last; });
  if (it == sources.end()) throw std::invalid_argument("no program file named " + last);
  sources.erase(it + 1, sources.end());
  return sources;
}

GlslSources withoutFiles(GlslSources sources, const std::vector<std::string>& names) {
  for (const std::string& name : names) {
    auto it = std::find_if(sources.begin(), sources.end(), [&](const auto& s) { return s.first == name; });
    if (it == sources.end()) throw std::invalid_argument("no program file named " + name);
    it->second.clear();
  }
  return sources;
}

namespace {

std::string constantText(const std::string& name) {
  static const std::string text = joinGlsl(programSources());
  return constantValue(text, name);
}

// A number and nothing else, as the program writes a float or an int literal.
double literal(const std::string& text, const std::string& name) {
  size_t used = 0;
  double value = 0.0;
  try {
    value = std::stod(text, &used);
  } catch (const std::logic_error&) {
    used = 0;
  }
  if (used == 0 || text.find_first_not_of(' ', used) != std::string::npos)
    throw std::runtime_error("the constant " + name + " is '" + text + "', not a number");
  return value;
}

}  // namespace

double programConstant(const std::string& name) { return literal(constantText(name), name); }

std::vector<double> programVector(const std::string& name) {
  static const std::regex vector(R"(vec([234])\(([^()]*)\))");
  const std::string text = constantText(name);
  std::smatch m;
  if (!std::regex_match(text, m, vector))
    throw std::runtime_error("the constant " + name + " is '" + text + "', not a vector of numbers");
  const size_t size = std::stoul(m[1]);
  std::vector<double> components;
  std::stringstream list(m[2]);
  for (std::string component; std::getline(list, component, ',');) components.push_back(literal(component, name));
  if (components.size() == 1) components.resize(size, components[0]);
  if (components.size() != size)
    throw std::runtime_error("the constant " + name + " is '" + text + "': " + std::to_string(components.size()) +
                             " components for a vec" + m[1].str());
  return components;
}

Fixtures::Fixtures(std::string selector, std::vector<std::pair<std::string, std::string>> named)
    : selector_(std::move(selector)), named_(std::move(named)) {}

std::string Fixtures::glsl() const {
  std::string text;
  for (size_t i = 0; i < named_.size(); ++i)
    text += (i ? " else if (" : "if (") + selector_ + " == " + std::to_string(i) + ".0) {\n" + named_[i].second + "\n}";
  return text + "\n";
}

float Fixtures::operator[](const std::string& name) const {
  for (size_t i = 0; i < named_.size(); ++i)
    if (named_[i].first == name) return static_cast<float>(i);
  throw std::invalid_argument("no fixture named " + name);
}

Probe::Probe(const GlslSources& sources, const std::vector<Routine>& routines, const std::vector<StandIn>& standIns,
             const std::string& extra) {
  ensureContext();
  for (const Routine& routine : routines) names_.push_back(routine.name);
  text_ = joinGlsl(sources);
  for (const StandIn& standIn : standIns)
    text_ = replaceRoutine(text_, standIn.routine, joinGlsl({{"stand-in for " + standIn.routine, standIn.text}}));
  if (definesRoutine(text_, "main")) text_ = replaceRoutine(text_, "main", "");
  const std::string fixtures = joinGlsl({{"probe fixture", extra}});
  if (definesRoutine(text_, "renderPixel") && !definesRoutine(text_ + fixtures, "shadeRay"))
    text_ = replaceRoutine(text_, "renderPixel", "");
  text_ += fixtures + joinGlsl({{"probe entry", dispatch(routines)}});
  program_ = buildFragmentProgram(text_);
}

Probe::Probe(const GlslSources& sources, const std::string& body) : Probe(sources, {{"", body}}) {}

Probe::~Probe() { glDeleteProgram(program_); }

std::vector<Vec4> Probe::run(const std::string& routine, const std::vector<Case>& cases, float screenWidth,
                             float screenHeight) const {
  auto chosen = std::find(names_.begin(), names_.end(), routine);
  if (chosen == names_.end()) throw std::invalid_argument("the probe has no routine " + routine);
  if (cases.empty()) return {};
  const int columns = std::min<int>(kCasesPerRow, static_cast<int>(cases.size()));
  const int rows = (static_cast<int>(cases.size()) + columns - 1) / columns;
  std::vector<Vec4> inputs(static_cast<size_t>(columns) * rows * 2);
  for (size_t i = 0; i < cases.size(); ++i) {
    size_t column = i % columns, row = i / columns;
    inputs[(2 * row) * columns + column] = cases[i].a;
    inputs[(2 * row + 1) * columns + column] = cases[i].b;
  }
  std::vector<Vec4> results(static_cast<size_t>(columns) * rows);
  {
    RenderTarget target(columns, rows, GL_RGBA32F);
    GLuint inputTexture = 0;
    glGenTextures(1, &inputTexture);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, inputTexture);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA32F, columns, 2 * rows, 0, GL_RGBA, GL_FLOAT, inputs.data());
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glClampColor(GL_CLAMP_FRAGMENT_COLOR, GL_FALSE);
    glUseProgram(program_);
    glUniform1i(glGetUniformLocation(program_, "probeInputs"), 0);
    glUniform2f(glGetUniformLocation(program_, "probeGrid"), static_cast<float>(columns), static_cast<float>(rows));
    glUniform1f(glGetUniformLocation(program_, "probeChoice"), static_cast<float>(chosen - names_.begin()));
    GLint screen = glGetUniformLocation(program_, "R");
    if (screen >= 0) glUniform2f(screen, screenWidth, screenHeight);
    glRectf(-1.0f, -1.0f, 1.0f, 1.0f);
    glReadPixels(0, 0, columns, rows, GL_RGBA, GL_FLOAT, results.data());
    glBindTexture(GL_TEXTURE_2D, 0);
    glDeleteTextures(1, &inputTexture);
    if (glGetError() != GL_NO_ERROR) throw GlError("the probe draw failed");
  }
  results.resize(cases.size());
  return results;
}

std::vector<Vec4> Probe::run(const std::string& routine, const std::vector<Vec4>& a) const {
  std::vector<Case> cases;
  for (const Vec4& v : a) cases.push_back({v, {}});
  return run(routine, cases);
}

Vec4 Probe::eval(const std::string& routine, Vec4 a, Vec4 b) const { return run(routine, {Case{a, b}})[0]; }

std::vector<Vec4> Probe::run(const std::vector<Case>& cases, float screenWidth, float screenHeight) const {
  if (names_.size() != 1) throw std::invalid_argument("a probe of several routines runs one by its name");
  return run(names_[0], cases, screenWidth, screenHeight);
}

}  // namespace hollow::probe
