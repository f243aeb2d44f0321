// The toolkit's routines in double precision, for the tests' expected values.
#pragma once

#include <algorithm>
#include <cmath>

namespace hollow::reference {

struct Point {
  double x, y, z;
};

// The exponential smooth minimum in base 2, the plain minimum from the threshold 125 on.
inline double smoothMin(double a, double b, double k) {
  if (125.0 <= std::max(std::fabs(k * a), std::fabs(k * b))) return std::min(a, b);
  return -std::log2(std::exp2(-k * a) + std::exp2(-k * b)) / k;
}

inline double smoothMax(double a, double b, double k) { return -smoothMin(-a, -b, k); }

inline double length2(double x, double y) { return std::sqrt(x * x + y * y); }
inline double length3(double x, double y, double z) { return std::sqrt(x * x + y * y + z * z); }

}  // namespace hollow::reference
