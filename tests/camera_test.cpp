// The camera and the encoding. The rays are checked by what a camera must do:
// look down the valley from its fixed place with no roll, be unit length, and
// separate any two pixels by the angle their screen points make at a focal
// length of 4 half-heights; the encoding by a fixture in place of the shading.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "probe.h"

namespace {

using namespace hollow::probe;

// The shading's stand-in returns half the origin (so the colour reads sqrt of
// it) or half of ray + 2 (so the ray is the colour squared less 2).
const char* const kFixtureShade = R"(
float fixtureShade;
vec3 shadeRay(vec3 origin, vec3 ray) { return fixtureShade == 0.0 ? 0.5 * origin : 0.5 * (ray + 2.0); }
)";

const Probe& probe() {
  static const Probe built(programSourcesUpTo("frame.glsl"), {
      {"cameraRay", "return vec4(cameraRay(a.xy), 0.0);"},
      {"renderPixel", "fixtureShade = b.x; vec4 colour = vec4(0.0); renderPixel(colour, a.xy); return colour;"},
  }, {}, kFixtureShade);
  return built;
}

Vec4 ray(double px, double py, float width, float height) {
  return probe().run("cameraRay", {Case{at(px, py, 0), {}}}, width, height)[0];
}

double dot(const Vec4& a, const Vec4& b) { return double(a.x) * b.x + double(a.y) * b.y + double(a.z) * b.z; }
double degrees(double radians) { return radians * 180.0 / M_PI; }
double elevationDegrees(const Vec4& d) { return degrees(std::asin(d.z)); }

struct Pixel {
  double x, y;
};

// The angle a camera with a focal length of 4 half-heights sees between two
// pixel centres: the screen point of a pixel is 2 f / R - 1, widened by the
// aspect ratio.
double screenAngle(Pixel a, Pixel b, double width, double height) {
  auto screen = [&](Pixel p, double v[3]) {
    v[0] = (2.0 * p.x / width - 1.0) * width / height, v[1] = 2.0 * p.y / height - 1.0, v[2] = -4.0;
  };
  double u[3], v[3];
  screen(a, u), screen(b, v);
  double uv = u[0] * v[0] + u[1] * v[1] + u[2] * v[2];
  double uu = u[0] * u[0] + u[1] * u[1] + u[2] * u[2], vv = v[0] * v[0] + v[1] * v[1] + v[2] * v[2];
  return std::acos(std::clamp(uv / std::sqrt(uu * vv), -1.0, 1.0));
}

TEST(Camera, CentreLooksDownTheValleySlightlyDownwards) {
  // Straight ahead is -z in the camera's frame: turned by 1.45 in (y, z) it is
  // (0, sin 1.45, -cos 1.45) = (0, 0.992713, -0.120503), then by -3.66 in (x, y).
  Vec4 centre = ray(960, 540, 1920, 1080);
  EXPECT_NEAR(centre.x, -0.491887, 2e-6);
  EXPECT_NEAR(centre.y, -0.862280, 2e-6);
  EXPECT_NEAR(centre.z, -0.120503, 2e-6);
  EXPECT_NEAR(elevationDegrees(centre), -6.92, 0.01);
  EXPECT_NEAR(elevationDegrees(ray(960, 1080, 1920, 1080)), 7.1, 0.1) << "top edge";
  EXPECT_NEAR(elevationDegrees(ray(960, 0, 1920, 1080)), -21.0, 0.1) << "bottom edge";
}

TEST(Camera, RaysAreUnitAndSeparatedByTheirScreenAngles) {
  struct Row { Pixel a, b; float width, height; };
  const Row rows[] = {
      {{960, 540}, {0.5, 0.5}, 1920, 1080},       {{960, 540}, {1919.5, 1079.5}, 1920, 1080},
      {{0.5, 0.5}, {1919.5, 1079.5}, 1920, 1080}, {{1920, 540}, {0, 540}, 1920, 1080},
      {{166.5, 93.5}, {0.5, 186.5}, 333, 187},    {{1080, 960}, {0.5, 1919.5}, 1080, 1920},
      {{50, 50}, {10.5, 77.25}, 100, 100},        {{50, 100}, {50, 0}, 100, 100},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(::testing::Message() << "pixels (" << row.a.x << ", " << row.a.y << ") and (" << row.b.x << ", "
                                      << row.b.y << ") of " << row.width << "x" << row.height);
    Vec4 a = ray(row.a.x, row.a.y, row.width, row.height), b = ray(row.b.x, row.b.y, row.width, row.height);
    EXPECT_NEAR(dot(a, a), 1.0, 1e-6);
    EXPECT_NEAR(dot(b, b), 1.0, 1e-6);
    EXPECT_NEAR(std::acos(std::clamp(dot(a, b), -1.0, 1.0)), screenAngle(row.a, row.b, row.width, row.height), 2e-5);
  }
}

TEST(Camera, HasNoRoll) {
  // Pixels mirrored about the vertical centre line look equally high, and the
  // centre line's pixels look along the centre's compass direction.
  Vec4 centre = ray(960, 540, 1920, 1080);
  for (Pixel p : {Pixel{100.5, 300.5}, Pixel{0.5, 1079.5}, Pixel{900, 20}}) {
    EXPECT_NEAR(ray(p.x, p.y, 1920, 1080).z, ray(1920 - p.x, p.y, 1920, 1080).z, 1e-6) << p.x << ", " << p.y;
    Vec4 up = ray(960, p.y, 1920, 1080);
    EXPECT_NEAR(up.x * centre.y - up.y * centre.x, 0.0, 1e-6) << "the centre line at row " << p.y;
  }
}

TEST(Camera, AspectWidensOnlyTheHorizontal) {
  // The same vertical edge on a wide and a portrait screen; the side edges move.
  EXPECT_NEAR(ray(960, 1080, 1920, 1080).z, ray(540, 1920, 1080, 1920).z, 1e-6);
  Vec4 wideRight = ray(1920, 540, 1920, 1080), portraitRight = ray(1080, 960, 1080, 1920);
  Vec4 centre = ray(960, 540, 1920, 1080);
  EXPECT_NEAR(degrees(std::acos(dot(centre, wideRight))), degrees(std::atan(16.0 / 9.0 / 4.0)), 1e-3);
  EXPECT_NEAR(degrees(std::acos(dot(centre, portraitRight))), degrees(std::atan(9.0 / 16.0 / 4.0)), 1e-3);
}

TEST(Camera, ShadesTheCameraRayFromTheCameraAndEncodesSqrtOfTwiceTheRadiance) {
  Vec4 colour = probe().run("renderPixel", {Case{{100, 100}, {0, 0, 0, 0}}}, 200, 200)[0];
  const std::vector<double> camera = programVector("CAMERA_POSITION");
  EXPECT_NEAR(colour.x, std::sqrt(camera[0]), 1e-4) << "the ray starts at the camera";
  EXPECT_NEAR(colour.y, std::sqrt(camera[1]), 1e-4);
  EXPECT_NEAR(colour.z, std::sqrt(camera[2]), 1e-4);
  for (Pixel p : {Pixel{100, 100}, Pixel{0.5, 199.5}, Pixel{150.25, 20.75}}) {
    Vec4 shaded = probe().run("renderPixel", {Case{at(p.x, p.y, 0), {1, 0, 0, 0}}}, 200, 200)[0];
    Vec4 want = ray(p.x, p.y, 200, 200);
    EXPECT_NEAR(shaded.x * shaded.x - 2.0, want.x, 1e-5) << "the pixel's own ray";
    EXPECT_NEAR(shaded.y * shaded.y - 2.0, want.y, 1e-5) << "the pixel's own ray";
    EXPECT_NEAR(shaded.z * shaded.z - 2.0, want.z, 1e-5) << "the pixel's own ray";
  }
}

}  // namespace
