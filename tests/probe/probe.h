// The probe harness: evaluates routines of the fragment program for a table of
// inputs on the real driver, one input per pixel, and reads the 32-bit results
// back from a float texture.
//
//   Probe probe(programSourcesUpTo("toolkit.glsl"), {
//       {"max3", "return vec4(max3(a.x, a.y, a.z));"},
//       {"box", "return vec4(boxExteriorDistance(a.xyz, b.xyz));"},
//   });
//   std::vector<Vec4> out = probe.run("max3", {{1, 3, 2}, {-1, -3, -2}});
//
// Each routine is a GLSL body that sees two inputs, vec4 a and vec4 b, and
// returns a vec4; the harness writes the dispatch between them. One compile
// serves every table run through the probe.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "joiner.h"

namespace hollow::probe {

struct Vec4 {
  float x = 0.0f, y = 0.0f, z = 0.0f, w = 0.0f;
};

// A Vec4 from double-precision values, rounded to the driver's floats.
Vec4 at(double x, double y, double z, double w = 0.0);

struct Case {
  Vec4 a, b;
};

// The fragment program's source files in program order, as (name, text), with
// names relative to shader/ ("toolkit.glsl", "scene/terrain.glsl", ...).
GlslSources programSources();

// The program's files from the first up to and including `last`.
GlslSources programSourcesUpTo(const std::string& last);

// `sources` with the named files emptied, to keep other objects' work out of a probe.
GlslSources withoutFiles(GlslSources sources, const std::vector<std::string>& names);

// The value of one of the program's scalar constants ("FAR", "SLOT_GOLD",
// "SLOT_COUNT"); throws std::runtime_error for a vector or a value that is not a number.
double programConstant(const std::string& name);

// The components of one of the program's vector constants, written as
// vecN(x, y, ...) or vecN(x) ("RINGED_KEEP_CENTRE"); throws std::runtime_error
// for a scalar or a value that is not numbers.
std::vector<double> programVector(const std::string& name);

// A routine the probe can run, by name: a GLSL body over a and b returning a vec4.
struct Routine {
  std::string name, body;
};

// GLSL that takes the place of the program's definition of `routine` (with any
// declarations it needs in front of it): a fixture scene, a plain hash.
struct StandIn {
  std::string routine, text;
};

// Fixtures a case chooses by number, written once as (name, GLSL statements):
// `glsl()` runs the chosen one's statements ("if (selector == 0.0) {...} else
// if ..."), and `[name]` is the number a case passes for it.
class Fixtures {
 public:
  Fixtures(std::string selector, std::vector<std::pair<std::string, std::string>> named);
  std::string glsl() const;
  float operator[](const std::string& name) const;

 private:
  std::string selector_;
  std::vector<std::pair<std::string, std::string>> named_;
};

class Probe {
 public:
  // Joins `sources`, puts the stand-ins in place of their routines, drops the
  // program's own entry (and, where the program is cut short before its
  // shading stage, the camera's use of it), then appends `extra` (fixture
  // routines) and the probe's entry over `routines`. Throws hollow::GlError
  // with the driver's log if it does not compile.
  Probe(const GlslSources& sources, const std::vector<Routine>& routines, const std::vector<StandIn>& standIns = {},
        const std::string& extra = "");
  // A probe of one routine, run without naming it.
  Probe(const GlslSources& sources, const std::string& body);
  ~Probe();
  Probe(const Probe&) = delete;
  Probe& operator=(const Probe&) = delete;

  // One result per case. The screen size is the value of the uniform R.
  std::vector<Vec4> run(const std::string& routine, const std::vector<Case>& cases, float screenWidth = 1920.0f,
                        float screenHeight = 1080.0f) const;
  std::vector<Vec4> run(const std::string& routine, const std::vector<Vec4>& a) const;
  Vec4 eval(const std::string& routine, Vec4 a, Vec4 b = {}) const;
  // For a probe of one routine.
  std::vector<Vec4> run(const std::vector<Case>& cases, float screenWidth = 1920.0f,
                        float screenHeight = 1080.0f) const;

  const std::string& text() const { return text_; }

 private:
  std::vector<std::string> names_;
  std::string text_;
  unsigned program_ = 0;
};

}  // namespace hollow::probe
