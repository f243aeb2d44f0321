// The probe harness: evaluates one GLSL expression of the fragment program for
// a table of inputs on the real driver, one input per pixel, and reads the
// 32-bit results back from a float texture.
//
//   Probe probe(programSources(), "return vec4(terrainDistance(a.xyz));");
//   std::vector<Vec4> out = probe.run({{{0, 50, 30}}, {{0, 0, -1}}});
//
// The body sees two inputs, vec4 a and vec4 b, and returns a vec4. One compile
// serves every table run through the probe.
#pragma once

#include <string>
#include <vector>

#include "joiner.h"

namespace hollow::probe {

struct Vec4 {
  float x = 0.0f, y = 0.0f, z = 0.0f, w = 0.0f;
};

struct Case {
  Vec4 a, b;
};

// The fragment program's source files in program order, as (name, text), with
// names relative to shader/ ("toolkit.glsl", "scene/terrain.glsl", ...).
GlslSources programSources();

// The program's files from the first up to and including `last`.
GlslSources programSourcesUpTo(const std::string& last);

// `sources` with the named file's text replaced, to put a fixture in its place.
GlslSources withFile(GlslSources sources, const std::string& name, const std::string& text);

// `sources` with the named files emptied, to keep other objects' work out of a probe.
GlslSources withoutFiles(GlslSources sources, const std::vector<std::string>& names);

// `sources` with one routine of the named file, from `signature` to the brace
// that closes it at the start of a line, replaced by `text` (a stand-in).
GlslSources withRoutine(GlslSources sources, const std::string& file, const std::string& signature,
                        const std::string& text);

class Probe {
 public:
  // Joins `sources`, renames the program's own main so it stays out of the
  // way, appends `extra` (fixture routines) and the probe entry with `body`.
  // Throws hollow::GlError with the driver's log if it does not compile.
  Probe(const GlslSources& sources, const std::string& body, const std::string& extra = "");
  ~Probe();
  Probe(const Probe&) = delete;
  Probe& operator=(const Probe&) = delete;

  // One result per case. `screen` is the value of the uniform R.
  std::vector<Vec4> run(const std::vector<Case>& cases, float screenWidth = 1920.0f,
                        float screenHeight = 1080.0f) const;
  std::vector<Vec4> run(const std::vector<Vec4>& a) const;

  const std::string& text() const { return text_; }

 private:
  std::string text_;
  unsigned program_ = 0;
};

}  // namespace hollow::probe
