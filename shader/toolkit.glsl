// Math toolkit: small pure functions on 32-bit floats. Angles are radians.

// Counter-clockwise rotation of v; applied to a sample point it turns the shape by -angle.
vec2 rotate2D(vec2 v, float angle) {
  float c = cos(angle);
  float s = sin(angle);
  return vec2(v.x * c - v.y * s, v.x * s + v.y * c);
}

float max3(float a, float b, float c) {
  return max(max(a, b), c);
}

// Exponential smooth minimum in base 2; the blend reaches about 1/k. Past 2^125 the
// powers would overflow, so there it is the plain minimum.
float smoothMin(float a, float b, float k) {
  if (125.0 <= max(abs(k * a), abs(k * b))) return min(a, b);
  return -log2(exp2(-k * a) + exp2(-k * b)) / k;
}

float smoothMax(float a, float b, float k) {
  return -smoothMin(-a, -b, k);
}

// One-line sine hash of a cell coordinate, in [0, 1).
float hash2(vec2 q) {
  return fract(sin(q.x * 12.9898 + q.y * 4.1414) * 43758.5453);
}

// Permutation polynomial modulo 289, per component.
vec4 permute289(vec4 x) {
  return mod((x * 34.0 + 1.0) * x, 289.0);
}

// 3-D lattice value noise with smoothstep weights, in [0, 1).
float valueNoise3(vec3 p) {
  vec3 c = floor(p);
  vec3 f = p - c;
  vec3 w = f * f * (3.0 - 2.0 * f);
  vec4 s = permute289(vec4(c.x, c.x + 1.0, c.x, c.x + 1.0));
  float y1 = c.y + 1.0;
  vec4 t = permute289(vec4(s.xy + c.y, s.xy + y1));
  vec4 u = t + c.z;
  vec4 low = fract(permute289(u) * 0.02439);
  vec4 high = fract(permute289(u + 1.0) * 0.02439);
  vec4 e = high * w.z + low * (1.0 - w.z);
  float r0 = e.y * w.x + e.x * (1.0 - w.x);
  float r1 = e.w * w.x + e.z * (1.0 - w.x);
  return r1 * w.y + r0 * (1.0 - w.y);
}

// Five octaves of valueNoise3, in [0, 0.96875).
float fbm5(vec3 p) {
  float sum = 0.0;
  float amplitude = 0.5;
  for (int i = 0; i < 5; i++) {
    sum += amplitude * valueNoise3(p);
    p = 2.0 * p + 100.0;
    amplitude *= 0.5;
  }
  return sum;
}

// Distance to an axis-aligned box about the origin; 0 inside it: a bound, not a signed distance.
float boxExteriorDistance(vec3 p, vec3 halfSize) {
  return length(max(abs(p) - halfSize, 0.0));
}
