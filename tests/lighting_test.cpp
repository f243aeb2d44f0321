// The lighting on the driver: the reflectance terms, one light's reflected
// radiance, the soft-shadow march over fixture scenes and the sum of the seven
// lights. Expected values are worked by hand for geometries where the terms
// take simple values (normal incidence, a grazing view, a light at 45 degrees),
// follow from the shape of the march over planes and balls, or are invariants
// any correct reflection obeys (reciprocity, turning everything together,
// linearity in the light, the inverse square). The lights are the program's
// own, read through pointLight.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "probe.h"

namespace {

using namespace hollow::probe;

struct V {
  double x, y, z;
};
V operator+(V a, V b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
V operator-(V a, V b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
V operator*(double s, V a) { return {s * a.x, s * a.y, s * a.z}; }
double dot(V a, V b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
double length(V a) { return std::sqrt(dot(a, a)); }
V normalize(V a) { return (1.0 / length(a)) * a; }
Vec4 vec4(V v, double w = 0) { return at(v.x, v.y, v.z, w); }

// Fixture surfaces, chosen per case by b.w: the materials' optics on a level
// or a tilted normal. The slot only decides where a shadow march starts.
const Fixtures kSurfaces("k", {
    {"ground", "s.albedo = vec3(0.15, 0.2, 0.1); s.roughness = 0.5; s.metalness = 0.0; s.normal = vec3(0.0, 0.0, 1.0);"
               "s.occlusion = 1.0; s.slot = SLOT_GROUND;"},
    {"dark metal", "s.albedo = vec3(0.18, 0.18, 0.08); s.roughness = 0.5; s.metalness = 1.0;"
                   "s.normal = vec3(0.0, 0.0, 1.0); s.occlusion = 0.6; s.slot = SLOT_DARK_METAL;"},
    {"gold", "s.albedo = vec3(0.8, 0.75, 0.2); s.roughness = 0.6; s.metalness = 1.0; s.normal = vec3(0.0, 0.0, 1.0);"
             "s.occlusion = 0.5; s.slot = SLOT_GOLD;"},
    {"gold, tilted", "s.albedo = vec3(0.8, 0.75, 0.2); s.roughness = 0.6; s.metalness = 1.0;"
                     "s.normal = vec3(0.0, 0.6, 0.8); s.occlusion = 0.5; s.slot = SLOT_GOLD;"},
    {"brass, tilted", "s.albedo = vec3(0.99, 0.99, 0.3); s.roughness = 0.5; s.metalness = 0.9;"
                      "s.normal = vec3(0.6, 0.0, 0.8); s.occlusion = 0.7; s.slot = SLOT_BRASS;"},
    {"foliage", "s.albedo = vec3(0.5, 0.9, 0.4); s.roughness = 0.4; s.metalness = 0.0; s.normal = vec3(0.0, 0.0, 1.0);"
                "s.occlusion = 1.0; s.slot = SLOT_FOLIAGE;"},
    {"plaster", "s.albedo = vec3(0.5, 0.5, 0.3); s.roughness = 0.9; s.metalness = 0.2; s.normal = vec3(0.0, 0.0, 1.0);"
                "s.occlusion = 0.05; s.slot = SLOT_PLASTER;"},
    {"ground colours on an object", "s.albedo = vec3(0.15, 0.2, 0.1); s.roughness = 0.5; s.metalness = 0.0;"
                                    "s.normal = vec3(0.0, 0.0, 1.0); s.occlusion = 1.0; s.slot = SLOT_GREY_STONE;"},
});

// Fixture scenes in place of the scene, chosen by fixtureScene: a constant
// distance, the plane z = 0, or balls; every call counted.
const V kCapDirection{0.8, 0.0, 0.6};  // to the light in the start-cap scenes, from (0, 0, 7) and (0, 0, 2)
const Fixtures kScenes("fixtureScene", {
    {"open", "d = 1.0e4;"},
    {"ground plane", "d = p.z;"},
    {"0.25 everywhere", "d = 0.25;"},
    {"0.001 everywhere", "d = 0.001;"},
    {"on a surface everywhere", "d = 0.0;"},
    {"just inside a solid everywhere", "d = -0.0001;"},
    {"deep inside a solid everywhere", "d = -1.0;"},
    {"ball of radius 1 straight above", "d = length(p - vec3(0.0, 0.0, 5.0)) - 1.0;"},
    {"ball of radius 1 passing 0.05 beside the ray", "d = length(p - vec3(1.05, 0.0, 5.0)) - 1.0;"},
    {"ball 2.5 to 3.5 out from (0, 0, 7)", "d = length(p - vec3(2.4, 0.0, 8.8)) - 0.5;"},
    {"ball 5.5 to 6.5 out from (0, 0, 7)", "d = length(p - vec3(4.8, 0.0, 10.6)) - 0.5;"},
    {"ball 2.5 to 3.5 out from (0, 0, 2)", "d = length(p - vec3(2.4, 0.0, 3.8)) - 0.5;"},
});

std::string fixtures() {
  return "SurfaceSample fixtureSurface(float k) {\n  SurfaceSample s;\n  s.position = vec3(0.0);\n" + kSurfaces.glsl() +
         "  return s;\n}\n";
}
std::string fixtureScene() {
  return "float fixtureScene;\nfloat sceneCalls;\nfloat sceneDistance(vec3 p, out Slots slots) {\n"
         "  sceneCalls += 1.0;\n  float d = 0.0;\n" + kScenes.glsl() + "  return d;\n}\n";
}

// The surface b.w, at a.xyz over the scene a.w where a routine marches.
const std::string kAtPoint = "SurfaceSample s = fixtureSurface(b.w); s.position = a.xyz; fixtureScene = a.w;"
                             "sceneCalls = 0.0;\n";

const Probe& probe() {
  static const Probe built(programSourcesUpTo("lighting.glsl"), {
      // to-light vector a.xyz, radiance a.w, view ray b.xyz
      {"lightContribution", "return vec4(lightContribution(fixtureSurface(b.w), a.xyz, vec3(a.w), b.xyz), 0.0);"},
      // view ray b.xyz
      {"lightSurface", kAtPoint + "return vec4(lightSurface(s, b.xyz), sceneCalls);"},
      // light of radiance 100 at b.xyz, view ray straight down
      {"shadowedLight", kAtPoint + R"(
         return vec4(shadowedLight(s, vec3(0.0, 0.0, -1.0), vec3(100.0), b.xyz), sceneCalls);)"},
      {"addAmbient", "return vec4(addAmbient(fixtureSurface(b.w), a.xyz), 0.0);"},
      // with v = n: (distributionGGX(n, h = a.xyz), geometrySmith(n, n, l = b.xyz),
      // fresnelSchlick(a.w, F0).x, geometrySchlickGGX(a.w))
      {"terms", R"(
         SurfaceSample s = fixtureSurface(b.w);
         vec3 f0 = mix(vec3(0.04), s.albedo, s.metalness);
         return vec4(distributionGGX(s.normal, a.xyz, s.roughness),
                     geometrySmith(s.normal, s.normal, b.xyz, s.roughness), fresnelSchlick(a.w, f0).x,
                     geometrySchlickGGX(a.w, s.roughness));)"},
      // v = -b.xyz, l = normalize(a.xyz)
      {"halfVector", "return vec4(halfVector(-b.xyz, normalize(a.xyz), fixtureSurface(b.w).normal), 0.0);"},
      // light a.x: its position, or with b.x = 1 its radiance
      {"pointLight", R"(
         vec3 position, radiance;
         pointLight(int(a.x), position, radiance);
         return vec4(b.x == 0.0 ? position : radiance, 0.0);)"},
  }, {{"sceneDistance", fixtureScene()}}, fixtures());
  return built;
}

Vec4 reflected(const std::string& surface, V w, double radiance, V ray) {
  return probe().eval("lightContribution", vec4(w, radiance), vec4(ray, kSurfaces[surface]));
}

const V kDown{0, 0, -1}, kUp{0, 0, 1};

// Reflectance from 32-bit arithmetic and the driver's square roots: a few ulps,
// amplified where the GGX denominator nearly cancels on the smoothest surface.
constexpr double kReflectanceTolerance = 2e-5;

// Every radiance channel to a relative tolerance, or exactly 0 where 0 is expected.
void expectRadiance(const Vec4& got, V want, double relative, const std::string& what) {
  EXPECT_TRUE(std::isfinite(got.x) && std::isfinite(got.y) && std::isfinite(got.z)) << what;
  const double w[3] = {want.x, want.y, want.z};
  const float g[3] = {got.x, got.y, got.z};
  for (int c = 0; c < 3; ++c) {
    if (w[c] == 0.0) EXPECT_EQ(g[c], 0.0f) << what << ", channel " << c;
    else EXPECT_NEAR(g[c], w[c], relative * std::fabs(w[c]) + 1e-12) << what << ", channel " << c;
  }
}

TEST(Lighting, ALightAt45DegreesOverTheGroundByHand) {
  // Ground seen from straight above, a light of radiance 100 at distance 10 in
  // the direction (0.7071, 0, 0.7071): Li = 1, h = (0.3827, 0, 0.9239),
  // D = 0.4984, G = 0.8957, F = 0.04, kD = 0.96, specular = 0.006313.
  const double c45 = std::sqrt(0.5);
  Vec4 lit = reflected("ground", 10.0 * V{c45, 0, c45}, 100.0, kDown);
  EXPECT_NEAR(lit.x, 0.03688, 5e-6) << "red";
  EXPECT_NEAR(lit.y, 0.04768, 5e-6) << "green";
  EXPECT_NEAR(lit.z, 0.02607, 5e-6) << "blue";
  Vec4 terms = probe().eval("terms", vec4(normalize(V{c45, 0, 1 + c45}), 0.9238795),
                            vec4(V{c45, 0, c45}, kSurfaces["ground"]));
  EXPECT_NEAR(terms.x, 0.4984, 5e-5) << "distribution D";
  EXPECT_NEAR(terms.y, 0.8957, 5e-5) << "geometry G";
  EXPECT_NEAR(terms.z, 0.04000, 5e-6) << "Fresnel F at h.v = 0.9239";
  EXPECT_NEAR(terms.x * terms.y * terms.z / (4 * c45), 0.006313, 5e-7) << "D G F / (4 n.v n.l)";

  Vec4 withAmbient = probe().eval("addAmbient", lit, {0, 0, 0, kSurfaces["ground"]});
  EXPECT_NEAR(withAmbient.x, 0.04138, 5e-6) << "with the ambient term, red";
  EXPECT_NEAR(withAmbient.y, 0.05368, 5e-6) << "with the ambient term, green";
  EXPECT_NEAR(withAmbient.z, 0.02907, 5e-6) << "with the ambient term, blue";
}

TEST(Lighting, TermsAtTheirLimits) {
  struct Row { V h, l; double c; const char* s; double d, g, f, schlick; const char* what; };
  // Ground: roughness 0.5, alpha2 0.0625, k 0.28125, F0 0.04. Foliage: roughness 0.4.
  const double a2 = 0.0625, k = 0.28125, a2f = 0.0256, pi = M_PI;
  const Row rows[] = {
      {{0, 0, 1}, {0, 0, 1}, 1.0, "ground", 1 / (pi * a2), 1.0, 0.04, 1.0,
       "aligned: D peaks at 1/(pi alpha2), G and the cosine term 1"},
      {{1, 0, 0}, {1, 0, 0}, 0.0, "ground", a2 / pi, 0.0, 1.0, 0.0, "perpendicular: D alpha2/pi, G 0, F 1"},
      {{0, 0, -1}, {0, 0, -1}, 0.5, "ground", a2 / pi, 0.0, 0.04 + 0.96 / 32, 0.5 / (0.5 * (1 - k) + k),
       "below the surface: cosines clamp at 0"},
      {{0, 0, 1}, {0, 0, 1}, 1.0000001, "ground", 1 / (pi * a2), 1.0, 0.04, 1.0000001 / (1.0000001 * (1 - k) + k),
       "a cosine a step above 1: F stays F0, finite"},
      {{0, 0, 1}, {0, 0, 1}, 1.0, "foliage", 1 / (pi * a2f), 1.0, 0.04, 1.0, "the smoothest surface's peak"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    Vec4 out = probe().eval("terms", vec4(row.h, row.c), vec4(row.l, kSurfaces[row.s]));
    EXPECT_NEAR(out.x, row.d, 1e-5 * row.d) << "distributionGGX";
    EXPECT_NEAR(out.y, row.g, 1e-6) << "geometrySmith";
    EXPECT_NEAR(out.z, row.f, 1e-6) << "fresnelSchlick";
    EXPECT_NEAR(out.w, row.schlick, 1e-6) << "geometrySchlickGGX";
  }
}

TEST(Lighting, OneLightByHandWhereTheTermsAreSimple) {
  // A light of radiance 4 at distance 2 gives Li = 1. Straight above a level
  // surface seen from above (normal incidence): h = n, G = 1, F = F0 =
  // mix(0.04, albedo, metalness), D = 1 / (pi roughness^4), so the light
  // reflects (1 - F0)(1 - metalness) albedo / pi + D F0 / 4. Seen at grazing
  // (n.v = 0) G is 0 and only the diffuse part stays, with F at h.v = cos 45 deg:
  // F0 + (1 - F0) 0.0021555.
  struct Row { const char* s; V w, ray; V expected; const char* what; };
  const V above{0, 0, 2}, grazing{1, 0, 0};
  const Row rows[] = {
      {"ground", above, kDown, {0.0967662, 0.1120451, 0.0814873}, "normal incidence"},
      {"dark metal", above, kDown, {0.2291831, 0.2291831, 0.1018592}, "a metal: only the specular part, F0 the albedo"},
      {"gold", above, kDown, {0.4912190, 0.4605178, 0.1228047}, "gold"},
      {"foliage", above, kDown, {0.2771285, 0.3993595, 0.2465708}, "the smoothest surface"},
      {"plaster", above, kDown, {0.1265273, 0.1265273, 0.0805246}, "the roughest, partly metal"},
      {"ground", above, grazing, {0.0457378, 0.0609838, 0.0304919}, "grazing view: the diffuse part alone"},
      {"plaster", above, grazing, {0.1102790, 0.1102790, 0.0692166}, "grazing view on plaster"},
      {"dark metal", above, grazing, {0, 0, 0}, "grazing view on metal: nothing"},
      {"ground", {3, 1, -0.5}, kDown, {0, 0, 0}, "light below the horizon: nothing"},
      {"foliage", {0, 0, -2}, kDown, {0, 0, 0}, "light straight below: nothing"},
      {"ground", {3, 1, -4}, grazing, {0, 0, 0}, "light below and grazing view: nothing"},
  };
  for (const Row& row : rows)
    expectRadiance(reflected(row.s, row.w, 4.0, row.ray), row.expected, kReflectanceTolerance, row.what);
}

TEST(Lighting, TheSpecularDenominatorIsFlooredAtGrazingMirrorAngles) {
  // Light and view mirrored about the normal at a grazing cosine c, so h = n:
  // D = 1 / (pi 0.5^4), F = 0.04 + 0.96 (1 - c)^5, G = (c / (c (1 - k) + k))^2
  // with k = 0.28125, and the specular part D G F / max(4 c^2, 0.001). The
  // floor holds at c = 0.01 (4 c^2 = 0.0004) and not at c = 0.03 (0.0036).
  struct Row { double c; V expected; };
  const Row rows[] = {
      {0.01, {0.05835851, 0.05836600, 0.05835102}},
      {0.03, {0.3602675, 0.3603322, 0.3602027}},
  };
  for (const Row& row : rows) {
    const double s = std::sqrt(1 - row.c * row.c);
    expectRadiance(reflected("ground", {s, 0, row.c}, 1.0, {s, 0, -row.c}), row.expected, kReflectanceTolerance,
                   row.c == 0.01 ? "floored" : "not floored");
  }
}

TEST(Lighting, ReflectionIsReciprocalAndTurnsWithTheSurface) {
  // Swapping the directions to the light and to the viewer leaves the BRDF as
  // it is: what is reflected, over the cosine at the light, is the same.
  struct Pair { const char* s; V n, l, v; };
  const Pair pairs[] = {
      {"ground", kUp, normalize(V{3, 1, 4}), normalize(V{-0.3, 0.2, 1})},
      {"plaster", kUp, normalize(V{-3, 2, 1}), normalize(V{0.3, -0.2, 1})},
      {"foliage", kUp, normalize(V{0.5, 0.2, 3}), normalize(V{-0.5, -0.2, 3})},
      {"dark metal", kUp, normalize(V{3, 1, 4}), normalize(V{0.1, 0.6, 0.8})},
      {"brass, tilted", {0.6, 0, 0.8}, normalize(V{2, -1, 5}), normalize(V{0.6, -0.1, 0.8})},
      {"gold, tilted", {0, 0.6, 0.8}, normalize(V{-1, 4, 3}), normalize(V{0.1, 0.6, 0.8})},
  };
  for (const Pair& p : pairs) {
    SCOPED_TRACE(p.s);
    const double distance = 3.0, radiance = 50.0;
    Vec4 one = reflected(p.s, distance * p.l, radiance, -1.0 * p.v);
    Vec4 other = reflected(p.s, distance * p.v, radiance, -1.0 * p.l);
    const double nl = dot(p.n, p.l), nv = dot(p.n, p.v);
    EXPECT_NEAR(one.x / nl, other.x / nv, 1e-4 * std::fabs(one.x / nl));
    EXPECT_NEAR(one.y / nl, other.y / nv, 1e-4 * std::fabs(one.y / nl));
    EXPECT_NEAR(one.z / nl, other.z / nv, 1e-4 * std::fabs(one.z / nl));
  }
  // Turning the normal, the light and the viewer together by the turn that takes
  // (0, 0, 1) to (0, 0.6, 0.8) (about x, cos 0.8, sin -0.6) changes nothing.
  auto turn = [](V a) { return V{a.x, 0.8 * a.y + 0.6 * a.z, -0.6 * a.y + 0.8 * a.z}; };
  for (V w : {V{3, 1, 4}, V{-1, 2, 0.5}, V{0, 0, 2}}) {
    V ray = normalize(V{0.3, -0.2, -1});
    Vec4 level = reflected("gold", w, 50, ray), tilted = reflected("gold, tilted", turn(w), 50, turn(ray));
    expectRadiance(tilted, {level.x, level.y, level.z}, 1e-4, "gold turned with its light and viewer");
  }
}

TEST(Lighting, ReflectionIsLinearInTheLightAndFallsOffWithTheSquareOfItsDistance) {
  const V w{3, 1, 4}, ray = normalize(V{0.3, -0.2, -1});
  for (const char* s : {"ground", "plaster", "brass, tilted"}) {
    Vec4 base = reflected(s, w, 50, ray), brighter = reflected(s, w, 150, ray);
    Vec4 further = reflected(s, 2.5 * w, 50, ray);
    expectRadiance(brighter, {3 * base.x, 3 * base.y, 3 * base.z}, 1e-6, std::string(s) + ": three times the light");
    expectRadiance(further, {base.x / 6.25, base.y / 6.25, base.z / 6.25}, 1e-5,
                   std::string(s) + ": 2.5 times as far");
  }
}

TEST(Lighting, LightStraightBehindThePointGivesNothing) {
  // l = -v exactly: no half vector. Seen from above, from below, on metal.
  struct Row { V ray; double scale; const char* s; };
  const Row rows[] = {
      {{0, 0, 1}, 1, "ground"},         {{0, 0, 1}, 4, "foliage"},     {{0, 0, -1}, 2, "ground"},
      {{0, 0, -1}, 0.5, "dark metal"},  {{1, 0, 0}, 3, "ground"},      {{0, -1, 0}, 1, "brass, tilted"},
      {{0.6, 0, 0.8}, 5, "ground"},     {{0.6, 0, -0.8}, 5, "plaster"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(::testing::Message() << "view ray (" << row.ray.x << ", " << row.ray.y << ", " << row.ray.z << "), "
                                      << row.s);
    Vec4 out = reflected(row.s, row.scale * row.ray, 50, row.ray);
    EXPECT_TRUE(std::isfinite(out.x) && std::isfinite(out.y) && std::isfinite(out.z));
    EXPECT_NEAR(out.x, 0.0, 1e-9);
    EXPECT_NEAR(out.y, 0.0, 1e-9);
    EXPECT_NEAR(out.z, 0.0, 1e-9);
    Vec4 half = probe().eval("halfVector", vec4(row.scale * row.ray), vec4(row.ray, kSurfaces[row.s]));
    EXPECT_TRUE(std::isfinite(half.x) && std::isfinite(half.y) && std::isfinite(half.z)) << "the half vector";
    EXPECT_NEAR(length(V{half.x, half.y, half.z}), 1.0, 1e-6) << "the half vector";
  }
}

TEST(Lighting, AmbientTermIsThreeHundredthsOfTheAlbedoTimesTheOcclusion) {
  struct Row { V sum; const char* s; V expected; };
  const Row rows[] = {
      {{0, 0, 0}, "ground", {0.0045, 0.006, 0.003}},
      {{0.5, 0.25, 2}, "ground", {0.5045, 0.256, 2.003}},
      {{0, 0, 0}, "plaster", {0.00075, 0.00075, 0.00045}},  // occlusion 0.05
      {{1, 1, 1}, "brass, tilted", {1.02079, 1.02079, 1.0063}},  // occlusion 0.7
  };
  for (const Row& row : rows)
    expectRadiance(probe().eval("addAmbient", vec4(row.sum), {0, 0, 0, kSurfaces[row.s]}), row.expected, 1e-6, row.s);
}

// A shadow row: the surface at p over a fixture scene, a light of radiance 100
// at `light`; the driver's result over the unshadowed one (the same light
// over the open scene) is the shadow factor.
struct ShadowRow {
  V p, light;
  const char* scene;
  const char* s;
  double low, high;  // the factor's range
  int calls;         // the scene evaluations, or -1 where the row does not say
  const char* what;
};

void checkShadows(const Probe& probe, const std::vector<ShadowRow>& rows) {
  for (const ShadowRow& row : rows) {
    SCOPED_TRACE(::testing::Message() << row.what << " (" << row.scene << ", " << row.s << ")");
    Vec4 shadowed = probe.eval("shadowedLight", vec4(row.p, kScenes[row.scene]), vec4(row.light, kSurfaces[row.s]));
    Vec4 open = probe.eval("shadowedLight", vec4(row.p, kScenes["open"]), vec4(row.light, kSurfaces[row.s]));
    EXPECT_TRUE(std::isfinite(shadowed.x) && std::isfinite(shadowed.y) && std::isfinite(shadowed.z));
    if (row.high == 0.0) {
      EXPECT_EQ(shadowed.x, 0.0f) << "nothing";
      EXPECT_EQ(shadowed.z, 0.0f) << "nothing";
    } else {
      ASSERT_GT(open.x, 0.0f);
      EXPECT_GE(shadowed.x / open.x, row.low) << "shadow factor, red";
      EXPECT_LE(shadowed.x / open.x, row.high) << "shadow factor, red";
      EXPECT_NEAR(shadowed.z / open.z, shadowed.x / open.x, 1e-6) << "the same factor in every channel";
    }
    if (row.calls >= 0) EXPECT_EQ(shadowed.w, static_cast<float>(row.calls)) << "scene evaluations";
  }
}

// Marching a plane from the lifted start: each step adds the height, which
// grows by l.z a unit travelled, so the travel runs t <- (1 + l.z) t + lift from
// the start t0 and is (t0 + lift / l.z)(1 + l.z)^n - lift / l.z after n steps;
// the march ends with the first step that reaches the light.
int planeMarchSteps(double lz, double t0, double lightDistance) {
  const double lift = 0.0002, fixedPoint = lift / lz;
  return static_cast<int>(std::ceil(std::log((lightDistance + fixedPoint) / (t0 + fixedPoint)) / std::log(1.0 + lz)));
}

TEST(Lighting, ShadowMarchOverFixtureScenes) {
  const V origin{0, 0, 0};
  const double start = 0.0004, lz = 1.0 / std::sqrt(401.0);
  // Over the plane towards (20, 0, 1) every ratio of height to travel lies
  // between l.z / (1 + l.z) and that plus lift / (0.9 (1 + l.z)): the penumbra.
  const double penumbra = 9.0 * lz / (1.0 + lz), penumbraReach = 9.0 * 0.0002 / (0.9 * (1.0 + lz));
  const std::vector<ShadowRow> rows = {
      {origin, {6, 0, 8}, "ground plane", "ground colours on an object", 1.0, 1.0,
       planeMarchSteps(0.8, start, 10.0), "high light over open ground: full strength"},
      {origin, {20, 0, 1}, "ground plane", "ground colours on an object", penumbra, penumbra + penumbraReach,
       planeMarchSteps(lz, start, std::sqrt(401.0)), "low light grazing the ground: a penumbra"},
      {origin, {0, 0, 10}, "ball of radius 1 straight above", "ground colours on an object", 0.0, 0.0009, -1,
       "a ball in the way: stopped on it, below 9 EPSILON / min(t, 1)"},
      {origin, {0, 0, 10}, "ball of radius 1 passing 0.05 beside the ray", "ground colours on an object",
       9 * 0.05 - 1e-5, 0.6, -1, "a near miss beyond t = 1: no sample nearer than 0.05, the divisor capped at 1"},
      {origin, {6, 0, -8}, "open", "ground colours on an object", 0.0, 0.0, 0,
       "light below the surface: nothing, no march"},
      {origin, {6, 0, -8}, "ball of radius 1 straight above", "ground colours on an object", 0.0, 0.0, 0,
       "light below the surface, shadowed or not: nothing"},
      {origin, {0, 0, 1.0005}, "0.25 everywhere", "ground colours on an object", 1.0, 1.0, 5,
       "light 1.0005 away: the fifth step reaches 1.2504"},
      {origin, {0, 0, 1.0003}, "0.25 everywhere", "ground colours on an object", 1.0, 1.0, 4,
       "light 1.0003 away: the fourth step reaches 1.0004"},
      {origin, {0, 0, 100}, "0.001 everywhere", "ground colours on an object", 9 * 0.001 / 0.2564 - 1e-5,
       9 * 0.001 / 0.2564 + 1e-5, 256, "never converging: 256 steps to t = 0.2564, the penumbra 0.001 / 0.2564 there"},
      {origin, {0, 0, 10}, "on a surface everywhere", "ground colours on an object", 0.0, 0.0, 1,
       "on a surface: dark at once"},
      {origin, {0, 0, 10}, "just inside a solid everywhere", "ground colours on an object", 0.0, 0.0, 1,
       "just inside: a negative distance, dark"},
      {origin, {0, 0, 10}, "deep inside a solid everywhere", "ground colours on an object", 0.0, 0.0, 1,
       "deep inside: the step goes behind the start, dark"},
      {{0, 0, -0.0004}, {0, 0, 10}, "on a surface everywhere", "ground", 0.0, 0.0, 1,
       "ground below z = 0 starting at t = 0: dark, finite"},
      {origin, {0, 0.0002, 0.0002}, "ground plane", "ground colours on an object", 1.0, 1.0, 1,
       "light nearer than the start: one sample, beyond it"},
  };
  ASSERT_EQ(rows[0].calls, 17);
  ASSERT_EQ(rows[1].calls, 173);
  checkShadows(probe(), rows);
}

TEST(Lighting, TerrainStartsItsShadowUpToFiveOut) {
  // The balls lie on the ray to the light; terrain at height 7 starts 5.0004
  // out, past the near ball, and then steps 2 t - 3.5 away from it: 4 steps to
  // pass 20. Terrain at height 2 starts only 2.0004 out.
  const V high{0, 0, 7}, low{0, 0, 2};
  const V fromHigh = high + 20.0 * kCapDirection, fromLow = low + 20.0 * kCapDirection;
  checkShadows(probe(), {
      {high, fromHigh, "ball 2.5 to 3.5 out from (0, 0, 7)", "ground", 1.0, 1.0, 4,
       "terrain at 7 skips a ball 2.5 to 3.5 out"},
      {high, fromHigh, "ball 2.5 to 3.5 out from (0, 0, 7)", "ground colours on an object", 0.0, 0.0009, -1,
       "an object's surface there is shadowed by it"},
      {high, fromHigh, "ball 5.5 to 6.5 out from (0, 0, 7)", "ground", 0.0, 0.0009, -1,
       "the skip ends at 5: a ball 5.5 to 6.5 out shadows"},
      {low, fromLow, "ball 2.5 to 3.5 out from (0, 0, 2)", "ground", 0.0, 0.0009, -1,
       "terrain at 2 skips only 2: the ball at 2.5 shadows"},
  });
}

// The lights in the order they are summed, as pointLight gives them: position
// and radiance at distance 1.
struct Light {
  V position, radiance;
};
std::vector<Light> programLights() {
  const int count = static_cast<int>(programConstant("LIGHT_COUNT"));
  std::vector<Case> positions, radiances;
  for (int i = 0; i < count; ++i) {
    positions.push_back({at(i, 0, 0), at(0, 0, 0)});
    radiances.push_back({at(i, 0, 0), at(1, 0, 0)});
  }
  const std::vector<Vec4> p = probe().run("pointLight", positions), r = probe().run("pointLight", radiances);
  std::vector<Light> lights;
  for (int i = 0; i < count; ++i) lights.push_back({{p[i].x, p[i].y, p[i].z}, {r[i].x, r[i].y, r[i].z}});
  return lights;
}

TEST(Lighting, SevenLightsOutsideEverySolidAndTheBrightestAboveTheBeaconKeep) {
  const std::vector<Light> lights = programLights();
  ASSERT_EQ(lights.size(), 7u);
  // The scene itself, everywhere but inside a solid, is where a light can shine from.
  const Probe scene(programSourcesUpTo("lighting.glsl"), "Slots slots; return vec4(sceneDistance(a.xyz, slots));");
  std::vector<Case> points;
  for (const Light& light : lights) points.push_back({vec4(light.position), {}});
  const std::vector<Vec4> clearance = scene.run(points);
  double brightest = 0.0;
  size_t brightestLight = 0;
  for (size_t i = 0; i < lights.size(); ++i) {
    SCOPED_TRACE(::testing::Message() << "light " << i);
    EXPECT_GT(clearance[i].x, 0.0f) << "the light is not inside a solid";
    const V& c = lights[i].radiance;
    if (c.x + c.y + c.z > brightest) brightest = c.x + c.y + c.z, brightestLight = i;
  }
  const std::vector<double> beacon = programVector("BEACON_KEEP_CENTRE");
  EXPECT_EQ(brightestLight, 0u) << "the first light is the brightest";
  EXPECT_EQ(static_cast<float>(lights[0].position.x), static_cast<float>(beacon[0])) << "over the beacon keep's axis";
  EXPECT_EQ(static_cast<float>(lights[0].position.y), static_cast<float>(beacon[1])) << "over the beacon keep's axis";
  EXPECT_GT(lights[0].position.z, beacon[2]) << "above the beacon keep";
}

TEST(Lighting, EachOfTheSevenLightsShinesFromItsPlaceInTheOpen) {
  // A level surface 0.01 below each light, seen from straight above, in the open:
  // that light arrives at normal incidence 10^4 times as strong as at distance 1
  // (the ground colours reflect 0.0967662, 0.1120451, 0.0814873 of it), and the
  // others add at most their radiance over the squared distance times 1.34, the
  // most this surface reflects for any light (D F / 4 n.v plus albedo / pi).
  const V reflectance{0.0967662, 0.1120451, 0.0814873};
  const std::vector<Light> lights = programLights();
  for (size_t i = 0; i < lights.size(); ++i) {
    const Light& light = lights[i];
    Vec4 p = vec4(light.position - V{0, 0, 0.01});
    const double below = static_cast<float>(light.position.z) - p.z;  // exact in floats
    V others{0, 0, 0};
    int facing = 1;
    for (size_t j = 0; j < lights.size(); ++j) {
      V w = lights[j].position - V{p.x, p.y, p.z};
      if (j == i || w.z <= 0.0) continue;
      others = others + (1.34 / dot(w, w)) * lights[j].radiance;
      ++facing;
    }
    Vec4 out = probe().eval("lightSurface", {p.x, p.y, p.z, kScenes["open"]},
                            vec4(kDown, kSurfaces["ground colours on an object"]));
    const double strength = 1.0 / (below * below);
    const double want[3] = {strength * light.radiance.x * reflectance.x, strength * light.radiance.y * reflectance.y,
                            strength * light.radiance.z * reflectance.z};
    const double reach[3] = {others.x, others.y, others.z};
    const float got[3] = {out.x, out.y, out.z};
    for (int c = 0; c < 3; ++c)
      EXPECT_NEAR(got[c], want[c] + 0.5 * reach[c], 0.5 * reach[c] + 2e-5 * want[c])
          << "under light " << i << ", channel " << c;
    EXPECT_EQ(out.w, static_cast<float>(facing)) << "one shadow sample for each light above the surface, in the open";
  }
}

TEST(Lighting, EveryLightShadowedLeavesTheAmbientTerm) {
  struct Row { V p; const char* scene; const char* s; V expected; };
  const Row rows[] = {
      {{0, -40, 0}, "on a surface everywhere", "ground", {0.0045, 0.006, 0.003}},
      {{10, -20, 3}, "on a surface everywhere", "ground", {0.0045, 0.006, 0.003}},
      {{-30, -62, 4}, "on a surface everywhere", "plaster", {0.00075, 0.00075, 0.00045}},
      {{0, -40, 0}, "deep inside a solid everywhere", "ground", {0.0045, 0.006, 0.003}},
      {{65.9, -46.8, 1.0}, "just inside a solid everywhere", "ground colours on an object", {0.0045, 0.006, 0.003}},
  };
  for (const Row& row : rows) {
    Vec4 out = probe().eval("lightSurface", vec4(row.p, kScenes[row.scene]),
                            vec4(normalize(V{0.3, -0.9, -0.3}), kSurfaces[row.s]));
    expectRadiance(out, row.expected, 1e-6, std::string(row.s) + " over " + row.scene);
  }
}

}  // namespace
