// Material table: albedo, roughness and metalness of the surface's slot, from
// constants, fbm5 noise of the world position (z up) and two stone patterns.
// Fills in the surface's optics after the occlusion probe; plaster and dark earth
// also rewrite its occlusion. The masonry pattern is laid out about the keeps' centres
// (RINGED_KEEP_CENTRE, BEACON_KEEP_CENTRE, with the keeps).

// The point relative to the nearer keep centre; a point as far from both takes the beacon keep.
vec3 keepFrame(vec3 p) {
  vec3 ringed = p - RINGED_KEEP_CENTRE;
  vec3 beacon = p - BEACON_KEEP_CENTRE;
  return length(ringed) < length(beacon) ? ringed : beacon;
}

// The unlit backs of the keeps' openings: an upright cylinder of radius 10.22
// about the keep axis, open below, ending 11 above the keep centre.
bool inDarkZone(vec3 k) {
  return length(k.xy) < 10.22 && k.z < 11.0;
}

// Mortar band 0.06 high between stone courses 0.5 high, counted from the keep centre: 0.5 on a band, else 1.
float courseShade(vec3 k) {
  float w = mod(k.z, 0.5) - 0.25;
  return abs(w) < 0.03 ? 0.5 : 1.0;
}

// Vertical joints 0.005 rad wide every 0.047124 rad about the keep axis, from +y
// towards +x; the world height, not the course, shifts them by 0.025 rad: 0.5 on a joint, else 1.
float jointShade(vec3 k, float worldHeight) {
  // On the axis itself the angle is undefined; take the +y side.
  float theta = (k.x == 0.0 && k.y == 0.0) ? 0.0 : atan(k.x, k.y);
  float offset = mod(worldHeight - 0.25, 1.0) < 0.5 ? 0.025 : 0.0;
  return mod(theta - offset, 0.047124) < 0.005 ? 0.5 : 1.0;
}

// Keep masonry: noisy stone courses with mortar bands and joints, dark inside the keeps.
vec3 masonryAlbedo(vec3 p) {
  vec3 k = keepFrame(p);
  if (inDarkZone(k)) return vec3(0.1, 0.07, 0.01);
  vec3 stone = vec3(0.6, 0.6, 0.2) * (0.3 + 0.7 * fbm5(2.5 * p));
  return stone * courseShade(k) * jointShade(k, p.z);
}

// Plaster: cells 0.2 wide and 0.2/1.5 high, darkening from each cell's centre towards its corners.
vec3 plasterAlbedo(vec3 p) {
  vec3 r = mod(vec3(p.xy, 1.5 * p.z), 0.2) - vec3(0.1, 0.1, 0.1);
  return vec3(0.5, 0.5, 0.3) * (1.0 - 3.0 * length(r) * (0.3 + 0.7 * fbm5(16.0 * p)));
}

// Dark earth keeps less of its ambient darkening near the ground: all of it from z = 4.95 up.
float earthOcclusion(float occlusion, float height) {
  return 1.0 - (1.0 - occlusion) * min(1.0, 0.2 * height + 0.01);
}

// The surface's optics, as one slot's material gives them.
void setOptics(inout SurfaceSample surface, vec3 albedo, float roughness, float metalness) {
  surface.albedo = albedo;
  surface.roughness = roughness;
  surface.metalness = metalness;
}

// Each slot's albedo, roughness and metalness; plaster and dark earth also
// change the occlusion.
void applyMaterial(inout SurfaceSample surface) {
  vec3 p = surface.position;
  int slot = surface.slot;
  if (slot == SLOT_GROUND) setOptics(surface, vec3(0.15, 0.2, 0.1), 0.5, 0.0);
  else if (slot == SLOT_DARK_METAL) setOptics(surface, vec3(0.18, 0.18, 0.08), 0.5, 1.0);
  else if (slot == SLOT_MASONRY) setOptics(surface, masonryAlbedo(p), 0.7, 0.0);
  else if (slot == SLOT_GOLD) setOptics(surface, vec3(0.8, 0.75, 0.2), 0.6, 1.0);
  else if (slot == SLOT_TIMBER) setOptics(surface, vec3(0.8, 0.75, 0.2) * (0.2 + 0.8 * fbm5(2.5 * p)), 0.7, 0.0);
  else if (slot == SLOT_PLASTER) {
    setOptics(surface, plasterAlbedo(p), 0.9, 0.2);
    surface.occlusion *= fbm5(8.0 * p);
  } else if (slot == SLOT_BRASS) setOptics(surface, vec3(0.99, 0.99, 0.3), 0.5, 0.9);
  else if (slot == SLOT_GREY_STONE) setOptics(surface, vec3(0.5, 0.55, 0.5), 0.9, 0.0);
  else if (slot == SLOT_STRAW) setOptics(surface, vec3(0.7, 0.7, 0.5), 0.8, 0.1);
  else if (slot == SLOT_FOLIAGE) setOptics(surface, vec3(0.5, 0.9, 0.4), 0.4, 0.0);
  else {
    // the dark earth
    setOptics(surface, vec3(0.225, 0.2, 0.1) * (0.7 + 0.3 * fbm5(2.4 * p)), 0.5, 0.0);
    surface.occlusion = earthOcclusion(surface.occlusion, p.z);
  }
}
