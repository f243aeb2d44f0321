// Lighting: Cook-Torrance reflection (GGX distribution, Schlick's Fresnel term,
// Smith's geometry term from Schlick-GGX) of seven soft-shadowed point lights,
// plus an ambient term scaled by the occlusion, for a surface seen along a ray:
// the view vector is -ray.

const vec3 DIELECTRIC_REFLECTANCE = vec3(0.04, 0.04, 0.04);
const float AMBIENT_LEVEL = 0.03;
const float SPECULAR_FLOOR = 0.001;
const float SHADOW_START = 0.0004;
const float SHADOW_LIFT = 0.0002;
const float TERRAIN_START_CAP = 5.0;
const float PENUMBRA_SHARPNESS = 9.0;
const int SHADOW_STEPS = 256;
const int LIGHT_COUNT = 7;
// Keeps the penumbra ratio's divisor positive when a shadow ray has not yet
// advanced past its start (a start inside a solid, or terrain below z = 0).
const float SHADOW_MIN_TRAVEL = 0.000001;

// GGX (Trowbridge-Reitz) normal distribution; the roughness is squared first.
float distributionGGX(vec3 n, vec3 h, float roughness) {
  float alpha = roughness * roughness;
  float alpha2 = alpha * alpha;
  float c = max(dot(n, h), 0.0);
  float den = c * c * (alpha2 - 1.0) + 1.0;
  return alpha2 / (PI * den * den);
}

// Schlick-GGX masking for one direction of cosine c, with k = (roughness + 1)^2 / 8.
float geometrySchlickGGX(float c, float roughness) {
  float k = (roughness + 1.0) * (roughness + 1.0) / 8.0;
  return c / (c * (1.0 - k) + k);
}

// Smith's geometry term: masking towards the viewer times shadowing towards the light.
float geometrySmith(vec3 n, vec3 v, vec3 l, float roughness) {
  return geometrySchlickGGX(max(dot(n, v), 0.0), roughness) * geometrySchlickGGX(max(dot(n, l), 0.0), roughness);
}

// Schlick's Fresnel approximation. The fifth power is a product, not pow(), so a
// cosine that rounds a step above 1 gives a vanishing term instead of an undefined one.
vec3 fresnelSchlick(float c, vec3 f0) {
  float m = 1.0 - c;
  return f0 + (1.0 - f0) * (m * m * m * m * m);
}

// The half vector of v and l. Where the light is exactly behind the point as
// seen from the camera (l = -v) it has no direction; the normal stands in, and
// the light then gives nothing, as it does in the limit.
vec3 halfVector(vec3 v, vec3 l, vec3 n) {
  vec3 sum = v + l;
  return dot(sum, sum) > 0.0 ? normalize(sum) : n;
}

// One light's reflected radiance: w points from the surface to the light,
// radiance is what arrives at distance 1, falling off with the square of |w|.
vec3 lightContribution(SurfaceSample surface, vec3 w, vec3 radiance, vec3 ray) {
  vec3 n = surface.normal;
  vec3 v = -ray;
  vec3 l = normalize(w);
  vec3 h = halfVector(v, l, n);
  vec3 incoming = radiance / dot(w, w);
  vec3 f0 = mix(DIELECTRIC_REFLECTANCE, surface.albedo, surface.metalness);
  float normalView = max(dot(n, v), 0.0);
  float normalLight = max(dot(n, l), 0.0);
  float distribution = distributionGGX(n, h, surface.roughness);
  float geometry = geometrySmith(n, v, l, surface.roughness);
  vec3 fresnel = fresnelSchlick(max(dot(h, v), 0.0), f0);
  vec3 diffuseShare = (1.0 - fresnel) * (1.0 - surface.metalness);
  vec3 specular = distribution * geometry * fresnel / max(4.0 * normalView * normalLight, SPECULAR_FLOOR);
  return (diffuseShare * surface.albedo / PI + specular) * incoming * normalLight;
}

// Soft shadow towards a light: march the scene from the surface (lifted along the
// normal) towards the light; the nearest approach relative to the distance
// travelled gives the penumbra, which scales the light before it is reflected.
// Terrain starts the march up to 5 further out.
vec3 shadowedLight(SurfaceSample surface, vec3 ray, vec3 radiance, vec3 lightPosition) {
  vec3 p = surface.position;
  float s = 1.0;
  float t = SHADOW_START;
  if (surface.slot == SLOT_GROUND) t += min(p.z, TERRAIN_START_CAP);
  float lightDistance = length(p - lightPosition);
  vec3 l = normalize(lightPosition - p);
  // A light the surface faces away from reflects exactly nothing, shadowed or not.
  if (FAST_PATHS && dot(surface.normal, l) <= 0.0) return vec3(0.0);
  vec3 start = p + SHADOW_LIFT * surface.normal;
  Slots ignored;
  for (int i = 0; i < SHADOW_STEPS; i++) {
    float h = sceneDistance(start + t * l, ignored);
    t += h;
    s = min(s, h / max(min(t, 1.0), SHADOW_MIN_TRAVEL));
    if (lightDistance <= t || h < EPSILON) break;
  }
  s = clamp(PENUMBRA_SHARPNESS * s, 0.0, 1.0);
  return lightContribution(surface, lightPosition - p, s * radiance, ray);
}

// The seven point lights in the order they are summed: position, and radiance at distance 1.
void pointLight(int i, out vec3 position, out vec3 radiance) {
  if (i == 0) {
    // above the beacon keep's spire
    position = vec3(28.0, -78.3, 52.3);
    radiance = vec3(2080.0, 2080.0, 2080.0);
  } else if (i == 1) {
    position = vec3(-145.0, -43.0, 70.0);
    radiance = vec3(882.0, 686.0, 98.0);
  } else if (i == 2) {
    // in the passage through the gabled house
    position = vec3(-9.84, 6.83, 1.22);
    radiance = vec3(45.0, 30.0, 10.0);
  } else if (i == 3) {
    // above the maze walls
    position = vec3(-88.5, -92.5, 17.7);
    radiance = vec3(13.5, 6.0, 1.5);
  } else if (i == 4) {
    position = vec3(-89.5, -86.5, 26.7);
    radiance = vec3(12.0, 12.0, 12.0);
  } else if (i == 5) {
    // at the mouth of the plateau's tunnel
    position = vec3(13.0, -45.0, 6.0);
    radiance = vec3(4.5, 2.5, 2.5);
  } else {
    // in the tunnel under the square fortress
    position = vec3(65.9, -46.8, 1.5);
    radiance = vec3(4.5, 3.5, 1.5);
  }
}

// Constant ambient light, weakened by the occlusion, added to the direct light.
vec3 addAmbient(SurfaceSample surface, vec3 sum) {
  return vec3(AMBIENT_LEVEL, AMBIENT_LEVEL, AMBIENT_LEVEL) * surface.albedo * surface.occlusion + sum;
}

vec3 lightSurface(SurfaceSample surface, vec3 ray) {
  vec3 sum = vec3(0.0);
  for (int i = 0; i < LIGHT_COUNT; i++) {
    vec3 position;
    vec3 radiance;
    pointLight(i, position, radiance);
    sum += shadowedLight(surface, ray, radiance, position);
  }
  return addAmbient(surface, sum);
}
