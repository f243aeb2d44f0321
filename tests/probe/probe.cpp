#include "probe.h"

#include <algorithm>
#include <memory>
#include <regex>
#include <sstream>
#include <stdexcept>

#include "headless_gl.h"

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

const char* const kProbeEntry = R"(
uniform sampler2D probeInputs;
uniform vec2 probeGrid;
vec4 probeCase(vec4 a, vec4 b) {
  BODY
}
// Case (column, row) reads a from texel row 2 row and b from row 2 row + 1.
void main() {
  vec2 cell = floor(gl_FragCoord.xy);
  float u = (cell.x + 0.5) / probeGrid.x;
  vec4 a = texture2D(probeInputs, vec2(u, (2.0 * cell.y + 0.5) / (2.0 * probeGrid.y)));
  vec4 b = texture2D(probeInputs, vec2(u, (2.0 * cell.y + 1.5) / (2.0 * probeGrid.y)));
  gl_FragColor = probeCase(a, b);
}
)";

constexpr int kCasesPerRow = 1024;

}  // namespace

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

GlslSources withFile(GlslSources sources, const std::string& name, const std::string& text) {
  auto it = std::find_if(sources.begin(), sources.end(), [&](const auto& s) { return s.first == name; });
  if (it == sources.end()) throw std::invalid_argument("no program file named " + name);
  it->second = text;
  return sources;
}

GlslSources withoutFiles(GlslSources sources, const std::vector<std::string>& names) {
  for (const std::string& name : names) sources = withFile(std::move(sources), name, "");
  return sources;
}

GlslSources withRoutine(GlslSources sources, const std::string& file, const std::string& signature,
                        const std::string& text) {
  auto it = std::find_if(sources.begin(), sources.end(), [&](const auto& s) { return s.first == file; });
  if (it == sources.end()) throw std::invalid_argument("no program file named " + file);
  size_t begin = it->second.find(signature);
  size_t end = begin == std::string::npos ? begin : it->second.find("\n}", begin);
  if (end == std::string::npos) throw std::invalid_argument(file + " has no routine " + signature);
  it->second.replace(begin, end + 2 - begin, text);
  return sources;
}

Probe::Probe(const GlslSources& sources, const std::string& body, const std::string& extra) {
  ensureContext();
  std::string entry = kProbeEntry;
  entry.replace(entry.find("BODY"), 4, body);
  GlslSources program = sources;
  program.emplace_back("probe fixture", extra);
  text_ = joinGlsl(program);
  // The program's own entry becomes an ordinary routine; a program cut short
  // before its shading stage gets a blank one so that the camera still links.
  for (size_t at; (at = text_.find("void main(){")) != std::string::npos;) text_.replace(at, 12, "void programMain(){");
  if (!std::regex_search(text_, std::regex(R"(vec3 shadeRay\(vec3 \w+\)\{)")))
    text_ += "vec3 shadeRay(vec3 origin){return vec3(0.0);}";
  text_ += " " + joinGlsl({{"probe entry", entry}});
  program_ = buildFragmentProgram(text_);
}

Probe::~Probe() { glDeleteProgram(program_); }

std::vector<Vec4> Probe::run(const std::vector<Case>& cases, float screenWidth, float screenHeight) const {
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

std::vector<Vec4> Probe::run(const std::vector<Vec4>& a) const {
  std::vector<Case> cases;
  for (const Vec4& v : a) cases.push_back({v, {}});
  return run(cases);
}

}  // namespace hollow::probe
