// The camera and the encoding: view rays against a double-precision
// calculation of the same camera, and the angles of the screen's edges.
#include <gtest/gtest.h>

#include <cmath>

#include "probe.h"
#include "reference_math.h"

namespace {

using hollow::probe::Case;
using hollow::probe::Probe;
using hollow::probe::Vec4;
using hollow::reference::Point;
using hollow::reference::rotate;

Point expectedRay(double px, double py, double width, double height) {
  double sx = 2.0 * px / width - 1.0, sy = 2.0 * py / height - 1.0;
  sx *= width / height;
  double n = std::sqrt(sx * sx + sy * sy + 16.0);
  Point d{sx / n, sy / n, -4.0 / n};
  rotate(d.y, d.z, 1.45);
  rotate(d.x, d.y, -3.66);
  return d;
}

double elevationDegrees(const Vec4& d) { return std::asin(d.z) * 180.0 / M_PI; }

// renderPixel with a fixture shadeRay that returns half its origin, so the
// colour reads back sqrt(origin).
const char* const kFixtureShade = "vec3 shadeRay(vec3 origin) { return 0.5 * origin; }";
const char* const kBody = R"(
  vec4 colour = vec4(0.0);
  renderPixel(colour, a.xy);
  return b.x == 0.0 ? vec4(viewRay, 0.0) : colour;
)";

class Camera : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    probe_ = new Probe(hollow::probe::programSourcesUpTo("frame.glsl"), kBody, kFixtureShade);
  }
  static void TearDownTestSuite() { delete probe_; }
  static Vec4 ray(float px, float py, float width, float height) {
    return probe_->run({Case{{px, py}, {0, 0, 0, 0}}}, width, height)[0];
  }
  static Probe* probe_;
};
Probe* Camera::probe_ = nullptr;

TEST_F(Camera, RaysMatchTheCameraOnWideSquareAndPortraitScreens) {
  struct Row { float px, py, width, height; };
  const Row rows[] = {
      {960, 540, 1920, 1080}, {0.5f, 0.5f, 1920, 1080}, {1919.5f, 1079.5f, 1920, 1080}, {1920, 540, 1920, 1080},
      {166.5f, 93.5f, 333, 187}, {0.5f, 186.5f, 333, 187}, {1080, 960, 1080, 1920}, {0.5f, 1919.5f, 1080, 1920},
      {50, 50, 100, 100}, {10.5f, 77.25f, 100, 100},
  };
  for (const Row& row : rows) {
    Vec4 got = ray(row.px, row.py, row.width, row.height);
    Point want = expectedRay(row.px, row.py, row.width, row.height);
    SCOPED_TRACE(::testing::Message() << "pixel (" << row.px << ", " << row.py << ") of " << row.width << "x"
                                      << row.height);
    EXPECT_NEAR(got.x, want.x, 2e-6);
    EXPECT_NEAR(got.y, want.y, 2e-6);
    EXPECT_NEAR(got.z, want.z, 2e-6);
    EXPECT_NEAR(got.x * got.x + got.y * got.y + got.z * got.z, 1.0, 1e-6);
  }
}

TEST_F(Camera, CentreLooksDownTheValleyAndTheEdgesTilt) {
  Vec4 centre = ray(960, 540, 1920, 1080);
  EXPECT_NEAR(centre.x, -0.49, 0.01);
  EXPECT_NEAR(centre.y, -0.86, 0.01);
  EXPECT_NEAR(centre.z, -0.12, 0.01);
  EXPECT_NEAR(elevationDegrees(centre), -7.0, 0.2);
  EXPECT_NEAR(elevationDegrees(ray(960, 1080, 1920, 1080)), 7.1, 0.1) << "top edge";
  EXPECT_NEAR(elevationDegrees(ray(960, 0, 1920, 1080)), -21.0, 0.1) << "bottom edge";
}

TEST_F(Camera, AspectWidensOnlyTheHorizontal) {
  // The same vertical edge on a wide and a portrait screen; the side edges move.
  EXPECT_NEAR(ray(960, 1080, 1920, 1080).z, ray(540, 1920, 1080, 1920).z, 1e-6);
  Vec4 wideRight = ray(1920, 540, 1920, 1080), portraitRight = ray(1080, 960, 1080, 1920);
  Vec4 centre = ray(960, 540, 1920, 1080);
  auto angle = [](const Vec4& a, const Vec4& b) { return std::acos(a.x * b.x + a.y * b.y + a.z * b.z) * 180 / M_PI; };
  EXPECT_NEAR(angle(centre, wideRight), std::atan(16.0 / 9.0 / 4.0) * 180 / M_PI, 1e-3);
  EXPECT_NEAR(angle(centre, portraitRight), std::atan(9.0 / 16.0 / 4.0) * 180 / M_PI, 1e-3);
}

TEST_F(Camera, ShadesFromTheCameraPositionAndEncodesSqrtOfTwiceTheRadiance) {
  Vec4 colour = probe_->run({Case{{100, 100}, {1, 0, 0, 0}}}, 200, 200)[0];
  EXPECT_NEAR(colour.x, std::sqrt(90.1), 1e-4);
  EXPECT_NEAR(colour.y, std::sqrt(108.2), 1e-4);
  EXPECT_NEAR(colour.z, std::sqrt(35.3), 1e-4);
}

}  // namespace
