// The village: the timber-frame house (plaster, timber, plaster), the gabled house
// (plaster), the roofed pillar (masonry, dark metal), the plank platforms with crates
// (plaster, timber), the lying cylinders (brass) and the nine dome huts (straw, grey
// stone). z up, angles in radians. Each step moves the world point into its object's
// frame, builds a running value and folds it into its slot.
// boxExteriorDistance reads 0 inside its box, so solids made only of boxes hold 0
// inside; the parts built from planes are negative inside. Nothing here has a floor:
// the terrain hides what runs on below the ground.

// Both roofs of the timber-frame house rise at this pitch from their eaves.
const float HOUSE_ROOF_PITCH = 0.5;

// A plastered house with a gabled roof, a lower side block across its middle and an
// exposed timber frame; main body and side block plaster, the frame timber.
void addTimberFrameHouse(vec3 p, inout Slots slots) {
  vec3 q = p - vec3(39.0, -21.0, 0.0);
  float v = FAR;
  float h = boxExteriorDistance(q, vec3(2.6, 3.0, 9.0));
  vec3 m = vec3(abs(q.x), q.yz);
  // Side rails along the long walls.
  v = min(v, boxExteriorDistance(m - vec3(2.6, 0.0, 2.0), vec3(0.1, 3.0, 0.1)));
  // End uprights: a plate through the house that shows only at the end walls.
  v = min(v, boxExteriorDistance(m - vec3(0.6, 0.0, 0.0), vec3(0.1, 3.1, 2.0)));
  vec3 k = m;
  // Four frames, at q.y = -3, -1, 1 and 3.
  m.y = abs(abs(m.y) - 2.0) - 1.0;
  // Wall posts.
  v = min(v, boxExteriorDistance(m - vec3(2.6, 0.0, 0.0), vec3(0.1, 0.1, 3.0)));
  // Lower and upper cross beams.
  v = min(v, boxExteriorDistance(m - vec3(0.0, 0.0, 2.0), vec3(2.55, 0.1, 0.1)));
  v = min(v, boxExteriorDistance(m - vec3(0.0, 0.0, 3.2), vec3(2.2, 0.1, 0.1)));
  m.z -= 4.4;
  m.xz = rotate2D(m.xz, HOUSE_ROOF_PITCH);
  // Rafters, centred on the main roof plane.
  v = min(v, boxExteriorDistance(m, vec3(3.4, 0.1, 0.1)));
  // The roof cut trims the main body only; the timbers stay whole.
  h = max(h, m.z);
  addToSlot(slots, SLOT_PLASTER, h);
  // The side block: a slab 8 across x and 3 along y, no floor, cut by its own roof.
  float w = max(abs(k.y) - 1.5, abs(k.x) - 4.0);
  // Four side posts each side, at q.y = -1.5, -0.5, 0.5 and 1.5.
  k.y = abs(abs(k.y) - 1.0) - 0.5;
  v = min(v, boxExteriorDistance(k - vec3(4.0, 0.0, 0.0), vec3(0.1, 0.1, 1.3)));
  v = min(v, boxExteriorDistance(k - vec3(2.6, 0.0, 0.0), vec3(0.1, 0.1, 2.0)));
  k.z -= 3.5;
  k.xz = rotate2D(k.xz, HOUSE_ROOF_PITCH);
  w = max(w, k.z);
  // Side-block rafters.
  v = min(v, boxExteriorDistance(k, vec3(4.8, 0.1, 0.1)));
  addToSlot(slots, SLOT_TIMBER, v);
  addToSlot(slots, SLOT_PLASTER, w);
}

// A plastered block with a gabled roof along x, two passages through it and a chimney
// on its +x end wall; plaster.
void addGabledHouse(vec3 p, inout Slots slots) {
  vec3 q = p - vec3(-11.0, 7.0, 0.0);
  float v = FAR;
  v = min(v, boxExteriorDistance(q, vec3(3.0, 2.0, 4.0)));
  vec3 g = vec3(q.x, abs(q.y), q.z - 3.0);
  g.yz = rotate2D(g.yz, 0.5);
  v = max(v, g.z);
  // Two passages 1 wide and 1.5 high, straight through the long walls.
  float x = abs(q.x) - 1.5;
  v = max(v, -max(abs(x) - 0.5, abs(q.z) - 1.5));
  // The chimney stack, half inside the +x end wall, 2 above the ridge.
  v = min(v, boxExteriorDistance(q - vec3(3.0, 0.0, 0.0), vec3(0.2, 0.4, 5.0)));
  addToSlot(slots, SLOT_PLASTER, v);
}

// A square stone pillar (masonry) under a small gabled metal roof (dark metal).
void addRoofedPillar(vec3 p, inout Slots slots) {
  vec3 q = p - vec3(-24.5, 18.7, 0.3);
  float v = boxExteriorDistance(q, vec3(1.0, 1.0, 4.0));
  addToSlot(slots, SLOT_MASONRY, v);
  vec3 r = q - vec3(0.0, 0.0, 5.0);
  // A square column 2.2 wide from world z 4.2 upwards, negative inside.
  v = max3(abs(r.x), abs(r.y), -r.z) - 1.1;
  r = vec3(r.x, abs(r.y), r.z + 0.4);
  r.yz = rotate2D(r.yz, 0.4);
  v = max(v, r.z);
  addToSlot(slots, SLOT_DARK_METAL, v);
}

// Two timber slabs joined at their west ends by a plank (timber), with three crates
// on each slab (plaster).
void addPlankPlatforms(vec3 p, inout Slots slots) {
  vec3 q = p - vec3(-20.5, 14.7, 0.3);
  // The two slabs, centred on world y 10.7 and 18.7.
  q.y = abs(q.y) - 4.0;
  float v = boxExteriorDistance(q, vec3(4.0, 1.0, 0.2));
  // Crates of edge 1 at q.x = -2, 0 and 2 only.
  q.x = abs(abs(q.x) - 1.0) - 1.0;
  q.z -= 0.5;
  addToSlot(slots, SLOT_PLASTER, boxExteriorDistance(q, vec3(0.5, 0.5, 0.5)));
  // The plank, from the south slab to the north slab.
  v = min(v, boxExteriorDistance(p - vec3(-24.5, 14.7, 0.3), vec3(1.0, 5.0, 0.2)));
  addToSlot(slots, SLOT_TIMBER, v);
}

// Three solid cylinders of radius 0.7 and length 4 lying along y between the slabs; brass.
void addLyingCylinders(vec3 p, inout Slots slots) {
  vec3 q = p - vec3(-19.0, 14.7, 0.3);
  // Copies at q.x = -2.6, 0 and 2.6 only.
  q.x = abs(abs(q.x) - 1.3) - 1.3;
  q.z -= 0.1;
  addToSlot(slots, SLOT_BRASS, max(abs(q.y) - 2.0, length(q.xz) - 0.7));
}

// The nine dome huts, one at each anchor; the second stands 0.3 lower.
void addDomeHuts(vec3 p, inout Slots slots) {
  addDomeHut(p - vec3(-8.3, 15.8, 0.0), slots);
  addDomeHut(p - vec3(-1.2, 11.0, -0.3), slots);
  addDomeHut(p - vec3(-2.0, 7.0, 0.0), slots);
  addDomeHut(p - vec3(2.6, 4.5, 0.0), slots);
  addDomeHut(p - vec3(-7.6, 1.0, 0.0), slots);
  addDomeHut(p - vec3(-20.0, 2.0, 0.0), slots);
  addDomeHut(p - vec3(-29.0, -0.3, 0.0), slots);
  addDomeHut(p - vec3(36.0, -10.0, 0.0), slots);
  addDomeHut(p - vec3(42.0, -8.0, 0.0), slots);
}
