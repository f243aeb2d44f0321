// The square fortress (dark earth). z up, heights are world z. The step works in
// the fortress frame q = p - FORTRESS_CENTRE and builds a running value v:
// each subtraction or intersection cuts everything v holds at that point.

const vec3 FORTRESS_CENTRE = vec3(61.2, -49.3, 0.0);

// Square fold: mirrored in x, in y and across the diagonals, so 0 <= f.x <= f.y; f.y is the square-wise distance out.
vec3 squareFold(vec3 q) {
  vec2 m = abs(q.xy);
  return vec3(min(m.x, m.y), max(m.x, m.y), q.z);
}

// Ramp: a ridge 3 wide across x, crest along x at q.y = 10, 4 up, sloping just under 45 deg to both sides.
float rampRidge(vec3 q) {
  vec3 r = vec3(abs(q.x) - 1.5, abs(q.y - 10.0), q.z - 4.0);
  r.yz = rotate2D(r.yz, 0.785);
  return max(r.x, r.z);
}

// Portal block about b = 0: a box of half-size 1 grown by 0.5 with rounded edges; 0 inside the inner box, so never below -0.5.
float portalBlock(vec3 b) {
  return boxExteriorDistance(b, vec3(1.0)) - 0.5;
}

// Tunnel slab about b = 0: 2 wide across x, ceiling 1 above b.z = 0, open along all of y and downwards.
float tunnelSlab(vec3 b) {
  return max(b.x - 1.0, b.z - 1.0);
}

// Walls, corner towers, platform, ramp and portal blocks, with the two tunnels cut through all of them.
void addSquareFortress(vec3 p, inout Slots slots) {
  vec3 q = p - FORTRESS_CENTRE;
  float v = FAR;
  vec3 f = squareFold(q);
  v = min(v, battlementProfile(vec3(f.x, f.y - 6.0, f.z - 9.0)));
  // the round arch in each side, cut from the inner wall alone
  v = max(v, 4.0 - length(vec2(f.x, f.z - 3.0)));
  v = min(v, ringParapet(vec3(f.x - 6.0, f.y - 6.0, f.z - 11.0), 2.0));
  v = min(v, battlementProfile(vec3(f.x, f.y - 10.0, f.z - 5.0)));
  v = min(v, ringParapet(vec3(f.x - 10.0, f.y - 10.0, f.z - 7.0), 2.0));
  // the filled platform inside the outer wall
  v = min(v, max3(f.x - 10.0, f.y - 10.0, f.z - 3.5));
  // unfolded: the ramp climbs the +y side only
  v = min(v, rampRidge(q));
  // both portal blocks and both tunnels from one fold about |q.x| = 5
  vec3 b = vec3(abs(abs(q.x) - 5.0), q.y - 9.3, q.z - 1.0);
  v = min(v, portalBlock(b));
  v = max(v, -tunnelSlab(b));
  addToSlot(slots, SLOT_DARK_EARTH, v);
}
