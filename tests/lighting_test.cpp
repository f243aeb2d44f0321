// The lighting on the driver: the reflectance terms, one light's reflected
// radiance, the soft-shadow march over fixture scenes and the sum of the seven
// lights, against the worked example and a double-precision calculation.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iterator>
#include <string>
#include <vector>

#include "probe.h"

namespace {

using hollow::probe::Case;
using hollow::probe::Probe;
using hollow::probe::Vec4;

struct V {
  double x, y, z;
};
V operator+(V a, V b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
V operator-(V a, V b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
V operator-(V a) { return {-a.x, -a.y, -a.z}; }
V operator*(double s, V a) { return {s * a.x, s * a.y, s * a.z}; }
V operator*(V a, V b) { return {a.x * b.x, a.y * b.y, a.z * b.z}; }
double dot(V a, V b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
double length(V a) { return std::sqrt(dot(a, a)); }
V normalize(V a) { return (1.0 / length(a)) * a; }

const double kPi = 3.141592653589;

// Fixture surfaces: the probe sets `surface` from this table (its GLSL is
// generated from it), so both sides read the same numbers.
struct Surface {
  V albedo;
  double roughness, metalness;
  V normal;
  double occlusion;
  int slot;
  const char* name;
};
const Surface kSurfaces[] = {
    {{0.15, 0.2, 0.1}, 0.5, 0.0, {0, 0, 1}, 1.0, 0, "ground"},
    {{0.18, 0.18, 0.08}, 0.5, 1.0, {0, 0, 1}, 0.6, 1, "dark metal"},
    {{0.8, 0.75, 0.2}, 0.6, 1.0, {0, 0.6, 0.8}, 0.5, 3, "gold, tilted"},
    {{0.99, 0.99, 0.3}, 0.5, 0.9, {0.6, 0, 0.8}, 0.7, 6, "brass, tilted"},
    {{0.5, 0.9, 0.4}, 0.4, 0.0, {0, 0, 1}, 1.0, 9, "foliage (smoothest)"},
    {{0.5, 0.5, 0.3}, 0.9, 0.2, {0, 0, 1}, 0.05, 5, "plaster (roughest)"},
    {{0.15, 0.2, 0.1}, 0.5, 0.0, {0, 0, 1}, 1.0, 7, "ground colours on an object slot"},
};
enum SurfaceIndex { kGround, kDarkMetal, kGold, kBrass, kFoliage, kPlaster, kObject };

// Fixture scenes for the shadow march: a constant distance, the plane z = 0, or a ball.
struct Scene {
  enum Kind { kConstant, kPlane, kBall } kind;
  double value;  // the constant, or the ball's radius
  V centre;
  const char* name;
};
// Light direction of the start-cap scenes, from the surface points (0, 0, 7) and (0, 0, 2).
const V kCapDirection{0.8, 0.0, 0.6};
const Scene kScenes[] = {
    {Scene::kConstant, 1.0e4, {}, "open"},
    {Scene::kPlane, 0, {}, "ground plane"},
    {Scene::kConstant, 0.25, {}, "0.25 everywhere"},
    {Scene::kConstant, 0.001, {}, "0.001 everywhere"},
    {Scene::kConstant, 0.0, {}, "on a surface everywhere"},
    {Scene::kConstant, -0.0001, {}, "just inside a solid everywhere"},
    {Scene::kConstant, -1.0, {}, "deep inside a solid everywhere"},
    {Scene::kBall, 1.0, {0, 0, 5}, "ball straight above"},
    {Scene::kBall, 1.0, {1.05, 0, 5}, "ball passing 0.05 beside the ray"},
    {Scene::kBall, 0.5, V{0, 0, 7} + 3.0 * kCapDirection, "ball 2.5 to 3.5 out from (0, 0, 7)"},
    {Scene::kBall, 0.5, V{0, 0, 7} + 6.0 * kCapDirection, "ball 5.5 to 6.5 out from (0, 0, 7)"},
    {Scene::kBall, 0.5, V{0, 0, 2} + 3.0 * kCapDirection, "ball 2.5 to 3.5 out from (0, 0, 2)"},
};
enum SceneIndex { kOpen, kPlaneScene, kQuarter, kThousandth, kZero, kJustInside, kDeepInside, kBlocker, kNearMiss,
                  kCapNear, kCapFar, kCapLow };

double sceneDistance(int scene, V p) {
  const Scene& s = kScenes[scene];
  if (s.kind == Scene::kConstant) return s.value;
  if (s.kind == Scene::kPlane) return p.z;
  return length(p - s.centre) - s.value;
}

std::string glslFloat(double v) {
  char text[40];
  std::snprintf(text, sizeof text, "%.9g", v);
  std::string s = text;
  if (s.find_first_of(".e") == std::string::npos) s += ".0";
  return s;
}
std::string glslVec3(V v) { return "vec3(" + glslFloat(v.x) + ", " + glslFloat(v.y) + ", " + glslFloat(v.z) + ")"; }

// The fixture routines: the surfaces, and in place of the scene a distance
// function that counts its calls.
std::string fixtureSurfaces() {
  std::string text = "void fixtureSurface(int k) {\n";
  for (int k = 0; k < static_cast<int>(std::size(kSurfaces)); ++k) {
    const Surface& s = kSurfaces[k];
    text += "  if (k == " + std::to_string(k) + ") {\n    surface.albedo = " + glslVec3(s.albedo) +
            ";\n    surface.roughness = " + glslFloat(s.roughness) + ";\n    surface.metalness = " +
            glslFloat(s.metalness) + ";\n    surface.normal = " + glslVec3(s.normal) +
            ";\n    surface.occlusion = " + glslFloat(s.occlusion) + ";\n    surface.slot = " +
            std::to_string(s.slot) + ";\n  }\n";
  }
  return text + "}\n";
}
std::string fixtureScene() {
  std::string text = "float fixtureScene;\nfloat sceneCalls;\nfloat sceneDistance(vec3 p) {\n  sceneCalls += 1.0;\n";
  for (int k = 0; k < static_cast<int>(std::size(kScenes)); ++k) {
    const Scene& s = kScenes[k];
    std::string value = s.kind == Scene::kConstant ? glslFloat(s.value)
                        : s.kind == Scene::kPlane  ? "p.z"
                                                   : "length(p - " + glslVec3(s.centre) + ") - " + glslFloat(s.value);
    text += "  if (fixtureScene == " + glslFloat(k) + ") return " + value + ";\n";
  }
  return text + "  return 0.0;\n}\n";
}

// b.w = 100 mode + fixture surface.
//   mode 0: lightContribution(a.xyz, a.w per channel, view ray b.xyz)
//   mode 1: lightSurface() at a.xyz over fixture scene a.w, view ray b.xyz
//   mode 2: shadowedLight(100 per channel, light at b.xyz) at a.xyz over scene
//           a.w, view ray straight down; w = the scene's call count
//   mode 3: addAmbient(a.xyz)
//   mode 4: the terms with v = n: (distributionGGX(n, a.xyz), geometrySmith(n, n, b.xyz),
//           fresnelSchlick(a.w, F0).x, geometrySchlickGGX(a.w))
//   mode 5: halfVector(v = -b.xyz, l = normalize(a.xyz), n)
const char* const kBody = R"(
  float mode = floor(b.w / 100.0);
  fixtureSurface(int(b.w - 100.0 * mode));
  sceneCalls = 0.0;
  vec3 n = surface.normal;
  float r = surface.roughness;
  if (mode == 0.0) return vec4(lightContribution(a.xyz, vec3(a.w), b.xyz), 0.0);
  if (mode == 1.0) {
    surface.position = a.xyz;
    fixtureScene = a.w;
    viewRay = b.xyz;
    return vec4(lightSurface(), sceneCalls);
  }
  if (mode == 2.0) {
    surface.position = a.xyz;
    fixtureScene = a.w;
    viewRay = vec3(0.0, 0.0, -1.0);
    return vec4(shadowedLight(vec3(100.0), b.xyz), sceneCalls);
  }
  if (mode == 3.0) return vec4(addAmbient(a.xyz), 0.0);
  if (mode == 5.0) return vec4(halfVector(-b.xyz, normalize(a.xyz), n), 0.0);
  vec3 f0 = mix(vec3(0.04), surface.albedo, surface.metalness);
  return vec4(distributionGGX(n, a.xyz, r), geometrySmith(n, n, b.xyz, r), fresnelSchlick(a.w, f0).x,
              geometrySchlickGGX(a.w, r));
)";

enum Mode { kContribution, kLightSurface, kShadowed, kAmbient, kTerms, kHalfVector };

float modeCode(Mode mode, SurfaceIndex surface) { return static_cast<float>(100 * mode + surface); }
Vec4 vec4(V v, double w = 0) {
  return {static_cast<float>(v.x), static_cast<float>(v.y), static_cast<float>(v.z), static_cast<float>(w)};
}
V rgb(const Vec4& v) { return {v.x, v.y, v.z}; }
bool finite(const Vec4& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// One light's reflected radiance in double precision.
V contribution(const Surface& m, V w, V radiance, V ray) {
  V n = m.normal, v = -ray, l = normalize(w);
  V sum = v + l;
  V h = dot(sum, sum) > 0 ? normalize(sum) : n;
  V incoming = (1.0 / dot(w, w)) * radiance;
  V f0 = (0.04 * (1 - m.metalness)) * V{1, 1, 1} + m.metalness * m.albedo;
  double alpha = m.roughness * m.roughness, alpha2 = alpha * alpha;
  double c = std::max(dot(n, h), 0.0), den = c * c * (alpha2 - 1) + 1;
  double distribution = alpha2 / (kPi * den * den);
  double k = (m.roughness + 1) * (m.roughness + 1) / 8;
  auto schlick = [k](double x) { return x / (x * (1 - k) + k); };
  double nv = std::max(dot(n, v), 0.0), nl = std::max(dot(n, l), 0.0);
  double geometry = schlick(nv) * schlick(nl);
  double grazing = std::pow(1 - std::max(dot(h, v), 0.0), 5);
  V fresnel = f0 + grazing * (V{1, 1, 1} - f0);
  V diffuse = (1 - m.metalness) * (V{1, 1, 1} - fresnel) * m.albedo;
  V specular = (distribution * geometry / std::max(4 * nv * nl, 0.001)) * fresnel;
  return nl * (incoming * ((1 / kPi) * diffuse + specular));
}

// The soft-shadow march in double precision: the shadow factor and the number
// of scene calls.
struct Shadow {
  double factor;
  int calls;
};

// A light the surface faces away from reflects nothing, so no march is made for it.
bool facesAway(const Surface& m, V p, V light) { return dot(m.normal, light - p) <= 0.0; }

Shadow shadowMarch(const Surface& m, V p, V light, int scene) {
  if (facesAway(m, p, light)) return {0.0, 0};
  double s = 1, t = 0.0004;
  if (m.slot == 0) t += std::min(p.z, 5.0);
  double distance = length(p - light);
  V l = normalize(light - p);
  int calls = 0;
  for (int i = 0; i < 256; ++i) {
    double h = sceneDistance(scene, p + 0.0002 * m.normal + t * l);
    ++calls;
    t += h;
    s = std::min(s, h / std::max(std::min(t, 1.0), 1e-6));
    if (distance <= t || h < 0.0001) break;
  }
  return {std::clamp(9 * s, 0.0, 1.0), calls};
}

struct Light {
  V position, radiance;
};
const Light kLights[] = {
    {{28, -78.3, 52.3}, {2080, 2080, 2080}}, {{-145, -43, 70}, {882, 686, 98}},
    {{-9.84, 6.83, 1.22}, {45, 30, 10}},     {{-88.5, -92.5, 17.7}, {13.5, 6, 1.5}},
    {{-89.5, -86.5, 26.7}, {12, 12, 12}},    {{13, -45, 6}, {4.5, 2.5, 2.5}},
    {{65.9, -46.8, 1.5}, {4.5, 3.5, 1.5}},
};

// Every radiance channel to a relative tolerance, or exactly 0 where 0 is expected.
void expectRadiance(const Vec4& got, V want, double relative, const std::string& what) {
  EXPECT_TRUE(finite(got)) << what;
  const double w[3] = {want.x, want.y, want.z};
  const float g[3] = {got.x, got.y, got.z};
  for (int c = 0; c < 3; ++c) {
    if (w[c] == 0.0) EXPECT_EQ(g[c], 0.0f) << what << ", channel " << c;
    else EXPECT_NEAR(g[c], w[c], relative * std::fabs(w[c]) + 1e-12) << what << ", channel " << c;
  }
}

class Lighting : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    auto sources = hollow::probe::withFile(hollow::probe::programSourcesUpTo("lighting.glsl"), "scene/assembly.glsl",
                                           fixtureScene());
    probe_ = new Probe(sources, kBody, fixtureSurfaces());
  }
  static void TearDownTestSuite() { delete probe_; }
  static std::vector<Vec4> run(const std::vector<Case>& cases) { return probe_->run(cases); }
  static Probe* probe_;
};
Probe* Lighting::probe_ = nullptr;

// Reflectance from 32-bit arithmetic and the driver's square roots: a few ulps,
// amplified where the GGX denominator nearly cancels on the smoothest surface.
constexpr double kReflectanceTolerance = 2e-5;

TEST_F(Lighting, WorkedExampleToFourDigits) {
  const double c45 = std::sqrt(0.5);
  const V w = 10.0 * V{c45, 0, c45}, down{0, 0, -1};
  std::vector<Vec4> out = run({
      {vec4(w, 100.0), {0, 0, -1, modeCode(kContribution, kGround)}},
      {vec4(normalize(V{c45, 0, 1 + c45}), 0.9238795), vec4(V{c45, 0, c45}, modeCode(kTerms, kGround))},
  });
  EXPECT_NEAR(out[0].x, 0.03688, 5e-6) << "red";
  EXPECT_NEAR(out[0].y, 0.04768, 5e-6) << "green";
  EXPECT_NEAR(out[0].z, 0.02607, 5e-6) << "blue";
  EXPECT_NEAR(out[1].x, 0.4984, 5e-5) << "distribution D";
  EXPECT_NEAR(out[1].y, 0.8957, 5e-5) << "geometry G";
  EXPECT_NEAR(out[1].z, 0.04000, 5e-6) << "Fresnel F at h.v = 0.9239";
  double specular = out[1].x * out[1].y * out[1].z / (4 * c45);
  EXPECT_NEAR(specular, 0.006313, 5e-7) << "D G F / (4 n.v n.l)";
  V model = contribution(kSurfaces[kGround], w, {100, 100, 100}, down);
  expectRadiance(out[0], model, kReflectanceTolerance, "the double-precision model agrees");

  Vec4 lit = run({{out[0], {0, 0, 0, modeCode(kAmbient, kGround)}}})[0];
  EXPECT_NEAR(lit.x, 0.04138, 5e-6) << "with the ambient term, red";
  EXPECT_NEAR(lit.y, 0.05368, 5e-6) << "with the ambient term, green";
  EXPECT_NEAR(lit.z, 0.02907, 5e-6) << "with the ambient term, blue";
}

TEST_F(Lighting, TermsAtTheirLimits) {
  struct Row { V h, l; double c; SurfaceIndex s; double d, g, f, schlick; const char* what; };
  // Ground: roughness 0.5, alpha2 0.0625, k 0.28125, F0 0.04. Foliage: roughness 0.4.
  const double a2 = 0.0625, k = 0.28125, a2f = 0.0256;
  const Row rows[] = {
      {{0, 0, 1}, {0, 0, 1}, 1.0, kGround, 1 / (kPi * a2), 1.0, 0.04, 1.0, "aligned: D peaks at 1/(pi alpha2), G and the cosine term 1"},
      {{1, 0, 0}, {1, 0, 0}, 0.0, kGround, a2 / kPi, 0.0, 1.0, 0.0, "perpendicular: D alpha2/pi, G 0, F 1"},
      {{0, 0, -1}, {0, 0, -1}, 0.5, kGround, a2 / kPi, 0.0, 0.04 + 0.96 / 32, 0.5 / (0.5 * (1 - k) + k),
       "below the surface: cosines clamp at 0"},
      {{0, 0, 1}, {0, 0, 1}, 1.0000001, kGround, 1 / (kPi * a2), 1.0, 0.04, 1.0000001 / (1.0000001 * (1 - k) + k),
       "a cosine a step above 1: F stays F0, finite"},
      {{0, 0, 1}, {0, 0, 1}, 1.0, kFoliage, 1 / (kPi * a2f), 1.0, 0.04, 1.0, "the smoothest surface's peak"},
  };
  std::vector<Case> cases;
  for (const Row& row : rows) cases.push_back({vec4(row.h, row.c), vec4(row.l, modeCode(kTerms, row.s))});
  std::vector<Vec4> out = run(cases);
  for (size_t i = 0; i < out.size(); ++i) {
    SCOPED_TRACE(rows[i].what);
    EXPECT_NEAR(out[i].x, rows[i].d, 1e-5 * rows[i].d) << "distributionGGX";
    EXPECT_NEAR(out[i].y, rows[i].g, 1e-6) << "geometrySmith";
    EXPECT_NEAR(out[i].z, rows[i].f, 1e-6) << "fresnelSchlick";
    EXPECT_NEAR(out[i].w, rows[i].schlick, 1e-6) << "geometrySchlickGGX";
  }
}

TEST_F(Lighting, OneLightAgainstDoublePrecision) {
  struct Row { V w; double radiance; V ray; SurfaceIndex s; const char* what; };
  const V down = normalize(V{0.3, -0.2, -1});
  const Row rows[] = {
      {{3, 1, 4}, 50, down, kGround, "ground, light up and to the side"},
      {{-3, 2, 1}, 50, down, kPlaster, "plaster, low light"},
      {{0.5, 0.2, 3}, 20, normalize(V{-0.5, -0.2, -3}), kFoliage, "foliage, mirror direction: the specular peak"},
      {{3, 1, 4}, 50, down, kDarkMetal, "metalness 1: no diffuse, F0 is the albedo"},
      {{-1, 4, 3}, 50, normalize(V{0.1, -0.6, -0.8}), kGold, "gold on a tilted normal"},
      {{2, -1, 5}, 50, normalize(V{-0.6, 0.1, -0.8}), kBrass, "brass on a tilted normal"},
      {{3, 1, 4}, 50, {1, 0, 0}, kGround, "grazing view: n.v = 0, only the diffuse part"},
      {{3, 1, 4}, 50, {1, 0, 0}, kDarkMetal, "grazing view on metal: nothing"},
      {{3, 1, -0.5}, 50, down, kGround, "light below the horizon: nothing"},
      {{0, 0, -2}, 50, down, kFoliage, "light straight below: nothing"},
      {{3, 1, -4}, 50, {1, 0, 0}, kGround, "light below and grazing view: nothing"},
      {-4.0 * down, 50, down, kGround, "light at the camera: h = v, h.v may round above 1"},
      {-4.0 * normalize(V{0.01, 0.7, -0.3}), 50, normalize(V{0.01, 0.7, -0.3}), kFoliage,
       "light at the camera, low angle"},
      {{3, 1, 1e-7}, 50, down, kPlaster, "light on the horizon"},
  };
  std::vector<Case> cases;
  for (const Row& row : rows) cases.push_back({vec4(row.w, row.radiance), vec4(row.ray, modeCode(kContribution, row.s))});
  std::vector<Vec4> out = run(cases);
  for (size_t i = 0; i < out.size(); ++i) {
    V want = contribution(kSurfaces[rows[i].s], rows[i].w, rows[i].radiance * V{1, 1, 1}, rows[i].ray);
    expectRadiance(out[i], want, kReflectanceTolerance, rows[i].what);
  }
}

TEST_F(Lighting, LightStraightBehindThePointGivesNothing) {
  // l = -v exactly: no half vector. Seen from above, from below, on metal.
  struct Row { V ray; double scale; SurfaceIndex s; };
  const Row rows[] = {
      {{0, 0, 1}, 1, kGround}, {{0, 0, 1}, 4, kFoliage}, {{0, 0, -1}, 2, kGround}, {{0, 0, -1}, 0.5, kDarkMetal},
      {{1, 0, 0}, 3, kGround}, {{0, -1, 0}, 1, kBrass},   {{0.6, 0, 0.8}, 5, kGround}, {{0.6, 0, -0.8}, 5, kPlaster},
  };
  std::vector<Case> cases, halves;
  for (const Row& row : rows) {
    cases.push_back({vec4(row.scale * row.ray, 50), vec4(row.ray, modeCode(kContribution, row.s))});
    halves.push_back({vec4(row.scale * row.ray), vec4(row.ray, modeCode(kHalfVector, row.s))});
  }
  std::vector<Vec4> out = run(cases), half = run(halves);
  for (size_t i = 0; i < out.size(); ++i) {
    SCOPED_TRACE(::testing::Message() << "view ray (" << rows[i].ray.x << ", " << rows[i].ray.y << ", "
                                      << rows[i].ray.z << "), " << kSurfaces[rows[i].s].name);
    EXPECT_TRUE(finite(out[i]));
    EXPECT_NEAR(out[i].x, 0.0, 1e-9);
    EXPECT_NEAR(out[i].y, 0.0, 1e-9);
    EXPECT_NEAR(out[i].z, 0.0, 1e-9);
    EXPECT_TRUE(finite(half[i])) << "the half vector";
    EXPECT_NEAR(length(V{half[i].x, half[i].y, half[i].z}), 1.0, 1e-6) << "the half vector";
  }
}

TEST_F(Lighting, AmbientTermScalesWithAlbedoAndOcclusion) {
  struct Row { V sum; SurfaceIndex s; };
  const Row rows[] = {{{0, 0, 0}, kGround}, {{0.5, 0.25, 2}, kGround}, {{0, 0, 0}, kPlaster}, {{1, 1, 1}, kBrass}};
  std::vector<Case> cases;
  for (const Row& row : rows) cases.push_back({vec4(row.sum), {0, 0, 0, modeCode(kAmbient, row.s)}});
  std::vector<Vec4> out = run(cases);
  for (size_t i = 0; i < out.size(); ++i) {
    const Surface& m = kSurfaces[rows[i].s];
    V want = rows[i].sum + (0.03 * m.occlusion) * m.albedo;
    expectRadiance(out[i], want, 1e-6, m.name);
  }
}

// Shadow rows: the driver's result over the unshadowed radiance is the shadow
// factor, compared with the march in double precision.
struct ShadowRow {
  V p, light;
  SceneIndex scene;
  SurfaceIndex s;
  double factorTolerance;
  bool compareCalls;
  const char* what;
};

// Returns the driver's shadow factors (0 where the light is behind the surface).
std::vector<double> checkShadows(const std::vector<ShadowRow>& rows, const std::vector<Vec4>& out,
                                 std::vector<Shadow>* expected) {
  std::vector<double> factors;
  for (size_t i = 0; i < rows.size(); ++i) {
    const ShadowRow& row = rows[i];
    const Surface& m = kSurfaces[row.s];
    SCOPED_TRACE(::testing::Message() << row.what << " (" << kScenes[row.scene].name << ", " << m.name << ")");
    Shadow want = shadowMarch(m, row.p, row.light, row.scene);
    expected->push_back(want);
    V open = contribution(m, row.light - row.p, {100, 100, 100}, {0, 0, -1});
    EXPECT_TRUE(finite(out[i]));
    factors.push_back(open.x == 0.0 ? 0.0 : out[i].x / open.x);
    if (open.x == 0.0) {
      EXPECT_EQ(out[i].x, 0.0f) << "a light behind the surface gives nothing";
    } else {
      EXPECT_NEAR(out[i].x / open.x, want.factor, row.factorTolerance) << "shadow factor, red";
      EXPECT_NEAR(out[i].z / open.z, want.factor, row.factorTolerance) << "shadow factor, blue";
    }
    if (row.compareCalls) EXPECT_EQ(out[i].w, static_cast<float>(want.calls)) << "scene calls";
  }
  return factors;
}

std::vector<Case> shadowCases(const std::vector<ShadowRow>& rows) {
  std::vector<Case> cases;
  for (const ShadowRow& row : rows) cases.push_back({vec4(row.p, row.scene), vec4(row.light, modeCode(kShadowed, row.s))});
  return cases;
}

TEST_F(Lighting, ShadowMarchOverFixtureScenes) {
  const V origin{0, 0, 0};
  const std::vector<ShadowRow> rows = {
      {origin, {6, 0, 8}, kPlaneScene, kObject, 1e-6, true, "high light over open ground: full strength"},
      {origin, {20, 0, 1}, kPlaneScene, kObject, 2e-5, true, "low light grazing the ground: a penumbra"},
      {origin, {0, 0, 10}, kBlocker, kObject, 9e-4, false, "a ball in the way: dark"},
      {origin, {0, 0, 10}, kNearMiss, kObject, 2e-5, false, "a ball 0.05 beside the ray beyond t = 1"},
      {origin, {6, 0, -8}, kOpen, kObject, 0, true, "light below the surface, open scene: nothing"},
      {origin, {6, 0, -8}, kBlocker, kObject, 0, false, "light below the surface, shadowed or not: nothing"},
      {origin, {0, 0, 1.0005}, kQuarter, kObject, 1e-6, true, "light 1.0005 away: the fifth step reaches it"},
      {origin, {0, 0, 1.0003}, kQuarter, kObject, 1e-6, true, "light 1.0003 away: the fourth step reaches it"},
      {origin, {0, 0, 100}, kThousandth, kObject, 1e-4, true, "never converging: 256 steps, the penumbra so far"},
      {origin, {0, 0, 10}, kZero, kObject, 0, true, "on a surface: dark at once"},
      {origin, {0, 0, 10}, kJustInside, kObject, 0, true, "just inside: negative distance, dark"},
      {origin, {0, 0, 10}, kDeepInside, kObject, 0, true, "deep inside: the step goes behind the start, dark"},
      {{0, 0, -0.0004}, {0, 0, 10}, kZero, kGround, 0, true, "ground below z = 0 starting at t = 0: dark, finite"},
      {origin, {0, 0.0002, 0.0002}, kPlaneScene, kObject, 1e-6, true, "light nearer than the start: one sample"},
  };
  std::vector<Shadow> expected;
  std::vector<double> got = checkShadows(rows, run(shadowCases(rows)), &expected);
  // What the rows are built to show, on the driver's factors.
  EXPECT_NEAR(got[0], 1.0, 1e-6);
  EXPECT_GT(got[1], 0.2);
  EXPECT_LT(got[1], 0.8);
  EXPECT_LT(got[2], 0.0009) << "stopped on an occluder: below 9 EPSILON / min(t, 1)";
  EXPECT_GT(got[3], 0.3) << "with the divisor capped at 1, a near miss beyond t = 1 stays in penumbra";
  EXPECT_LT(got[3], 0.6);
  EXPECT_EQ(expected[6].calls, 5);
  EXPECT_EQ(expected[7].calls, 4);
  EXPECT_EQ(expected[8].calls, 256);
  EXPECT_EQ(expected[13].calls, 1);
  for (size_t i = 9; i < 13; ++i) EXPECT_EQ(got[i], 0.0) << rows[i].what;
}

TEST_F(Lighting, TerrainStartsItsShadowUpToFiveOut) {
  const V high{0, 0, 7}, low{0, 0, 2};
  const V fromHigh = high + 20.0 * kCapDirection, fromLow = low + 20.0 * kCapDirection;
  const std::vector<ShadowRow> rows = {
      {high, fromHigh, kCapNear, kGround, 1e-6, true, "terrain at 7 skips a ball 2.5 to 3.5 out"},
      {high, fromHigh, kCapNear, kObject, 9e-4, false, "an object's surface there is shadowed by it"},
      {high, fromHigh, kCapFar, kGround, 9e-4, false, "the skip ends at 5: a ball 5.5 to 6.5 out shadows"},
      {low, fromLow, kCapLow, kGround, 9e-4, false, "terrain at 2 skips only 2: the ball at 2.5 shadows"},
  };
  std::vector<Shadow> expected;
  std::vector<double> got = checkShadows(rows, run(shadowCases(rows)), &expected);
  EXPECT_NEAR(got[0], 1.0, 1e-6);
  for (size_t i = 1; i < 4; ++i) EXPECT_LT(got[i], 0.0009) << rows[i].what;
}

TEST_F(Lighting, SevenLightsAndTheAmbientTerm) {
  const V camera{90.1, 108.2, 35.3};
  std::vector<V> points = {{0, -40, 0}, {-30, -62, 4}, {50, -50, 0.5}};
  for (const Light& light : kLights) points.push_back(light.position - V{0.3, -0.2, 1.0});
  std::vector<Case> cases;
  for (const V& p : points) cases.push_back({vec4(p, kOpen), vec4(normalize(p - camera), modeCode(kLightSurface, kObject))});
  std::vector<Vec4> out = run(cases);
  const Surface& m = kSurfaces[kObject];
  for (size_t i = 0; i < points.size(); ++i) {
    V want = (0.03 * m.occlusion) * m.albedo;
    for (const Light& light : kLights) want = want + contribution(m, light.position - points[i], light.radiance,
                                                                  normalize(points[i] - camera));
    expectRadiance(out[i], want, kReflectanceTolerance,
                   i < 3 ? "open scene, every light" : "open scene, just under light " + std::to_string(i - 2));
    int facing = 0;
    for (const Light& light : kLights) facing += facesAway(m, points[i], light.position) ? 0 : 1;
    EXPECT_EQ(out[i].w, static_cast<float>(facing)) << "one shadow sample per light the surface faces, in the open";
  }
}

TEST_F(Lighting, EveryLightShadowedLeavesTheAmbientTerm) {
  struct Row { V p; SceneIndex scene; SurfaceIndex s; };
  const Row rows[] = {
      {{0, -40, 0}, kZero, kGround}, {{10, -20, 3}, kZero, kGround},    {{-30, -62, 4}, kZero, kPlaster},
      {{0, -40, 0}, kDeepInside, kGround}, {{65.9, -46.8, 1.0}, kJustInside, kObject},
  };
  std::vector<Case> cases;
  for (const Row& row : rows) cases.push_back({vec4(row.p, row.scene), vec4(normalize(V{0.3, -0.9, -0.3}), modeCode(kLightSurface, row.s))});
  std::vector<Vec4> out = run(cases);
  expectRadiance(out[0], {0.0045, 0.006, 0.003}, 1e-6, "ground with occlusion 1");
  for (size_t i = 0; i < out.size(); ++i) {
    const Surface& m = kSurfaces[rows[i].s];
    expectRadiance(out[i], (0.03 * m.occlusion) * m.albedo, 1e-6,
                   std::string(m.name) + " over " + kScenes[rows[i].scene].name);
  }
}

}  // namespace
