// Primary march and surface probe: where the pixel's ray meets the scene, which
// slot owns the surface there, its normal and its ambient occlusion.

const int MARCH_STEPS = 256;
const int OCCLUSION_SAMPLES = 5;

// Sphere tracing by full signed steps: at least one step, at most MARCH_STEPS,
// ending where |distance| < EPSILON; a negative distance steps back towards the
// origin. The slots are those of the point where it stopped.
vec3 marchRay(vec3 origin, vec3 direction, out Slots slots) {
  float t = 0.0;
  float h = sceneDistance(origin, slots);
  vec3 p = origin;
  for (int i = 0; i < MARCH_STEPS; i++) {
    t += h;
    p = origin + t * direction;
    h = sceneDistance(p, slots);
    if (abs(h) < EPSILON) break;
  }
  return p;
}

// The slot with the smallest distance; a tie goes to the lower slot.
int nearestSlot(Slots slots) {
  int slot = SLOT_GROUND;
  float nearest = slots.d[SLOT_GROUND];
  for (int k = SLOT_GROUND + 1; k < SLOT_COUNT; k++) {
    if (slots.d[k] < nearest) {
      slot = k;
      nearest = slots.d[k];
    }
  }
  return slot;
}

// Gradient from four taps at the corners of a tetrahedron. Where the taps cancel
// (all four distances equal) there is no gradient; the normal then points up.
vec3 surfaceNormal(vec3 p) {
  Slots ignored;
  const vec3 e1 = vec3(1.0, -1.0, -1.0);
  const vec3 e2 = vec3(-1.0, -1.0, 1.0);
  const vec3 e3 = vec3(-1.0, 1.0, -1.0);
  const vec3 e4 = vec3(1.0, 1.0, 1.0);
  vec3 g = e1 * sceneDistance(p + EPSILON * e1, ignored);
  g += e2 * sceneDistance(p + EPSILON * e2, ignored);
  g += e3 * sceneDistance(p + EPSILON * e3, ignored);
  g += e4 * sceneDistance(p + EPSILON * e4, ignored);
  float size = length(g);
  return size > 0.0 ? g / size : vec3(0.0, 0.0, 1.0);
}

// Five samples along the normal at heights 0.01 to 0.16; 1 is open, 0.1 fully occluded.
float occlusionProbe(vec3 p, vec3 n) {
  Slots ignored;
  float a = 1.0;
  float h = 0.01;
  for (int i = 0; i < OCCLUSION_SAMPLES; i++) {
    a = min(a, sceneDistance(p + h * n, ignored) / h);
    h *= 2.0;
  }
  return 0.1 + 0.9 * clamp(a, 0.0, 1.0);
}
