// The toolkit's routines in double precision, for the tests' expected values.
#pragma once

#include <algorithm>
#include <cmath>

namespace hollow::reference {

struct Point {
  double x, y, z;
};

// Counter-clockwise rotation of (u, v) by the angle, in place.
inline void rotate(double& u, double& v, double angle) {
  double c = std::cos(angle), s = std::sin(angle);
  double ru = u * c - v * s, rv = u * s + v * c;
  u = ru;
  v = rv;
}

// The exponential smooth minimum in base 2, the plain minimum from the threshold 125 on.
inline double smoothMin(double a, double b, double k) {
  if (125.0 <= std::max(std::fabs(k * a), std::fabs(k * b))) return std::min(a, b);
  return -std::log2(std::exp2(-k * a) + std::exp2(-k * b)) / k;
}

inline double smoothMax(double a, double b, double k) { return -smoothMin(-a, -b, k); }

inline double length2(double x, double y) { return std::sqrt(x * x + y * y); }
inline double length3(double x, double y, double z) { return std::sqrt(x * x + y * y + z * z); }

// A dish figure in its own frame: a post with a rounded top, a tilted disc and a
// knob, blended, in a frame scaled by 1.5.
inline double dishFigure(double x, double y, double z) {
  x *= 1.5, y *= 1.5, z *= 1.5;
  double d = length3(x, y, std::max(0.0, z)) - 0.5;
  double c = std::cos(-0.785), s = std::sin(-0.785);
  double ty = y * c - z * s, tz = y * s + z * c;
  ty -= 1.5;
  d = smoothMin(d, smoothMax(length2(x, ty) - 1.5, std::abs(tz) - 0.3, 8.0), 1.5);
  d = smoothMin(d, length3(x, ty - 1.0, tz + 0.5) - 0.3, 4.0);
  return d / 1.5;
}

}  // namespace hollow::reference
