// Round keeps: the ringed keep (masonry), its gatehouse with the portcullis
// grille (dark metal) and the beacon keep (masonry). z up, angles in radians; a
// direction about a keep is measured from its +y axis towards +x. Each step
// works in its keep's frame q = p - centre and builds a running value v:
// subtractions cut everything v holds at that point.

const vec3 RINGED_KEEP_CENTRE = vec3(-27.4, -58.9, 14.7);
const vec3 BEACON_KEEP_CENTRE = vec3(28.0, -78.3, 9.3);

// An angle folded into one of the eight sectors about the axis, as an offset in [-HALF_SECTOR, HALF_SECTOR).
float foldAngle(float a) {
  return mod(a, SECTOR) - HALF_SECTOR;
}

// The point at radius rho in direction a (from +y towards +x), at height z.
vec3 polarPoint(float rho, float a, float z) {
  return vec3(rho * sin(a), rho * cos(a), z);
}

// Round-headed arch 2 wide with its crown 1 above g.z = 0, open downwards, between g.y = middle - 1 and middle + 1.
float archOpening(vec3 g, float middle) {
  float arch = min(length(g.xz) - 1.0, max(g.z, abs(g.x) - 1.0));
  return max(abs(middle - g.y) - 1.0, arch);
}

// The ringed keep's gate passage: 3 wide across x, ceiling 3 above the centre, open along all of y and downwards.
float gatePassage(vec3 q) {
  return max(abs(q.x) - 1.5, q.z - 3.0);
}

// Ringed keep: two ring walls, sixteen turrets, eight arched openings in the inner wall and the gate passage.
void addRingedKeep(vec3 p, inout Slots slots) {
  vec3 q = p - RINGED_KEEP_CENTRE;
  float v = ringParapet(q - vec3(0.0, 0.0, 6.0), 15.0);
  v = min(v, ringParapet(q - vec3(0.0, 0.0, 15.0), 10.2));
  float rho = length(q.xy);
  float a = foldAngle(directionAngle(q.xy));
  // turrets stand on the folded +y axis: 22.5 deg + k 45 deg
  vec3 f = polarPoint(rho, a, q.z);
  v = min(v, ringParapet(f - vec3(0.0, 15.0, 10.0), 1.0));
  v = min(v, ringParapet(f - vec3(0.0, 10.0, 20.0), 1.0));
  // folding again moves the sector by half its width: openings stand at k 45 deg
  a = foldAngle(a);
  vec3 g = polarPoint(rho, a, q.z - 10.0);
  v = max(v, -archOpening(g, 11.0));
  v = max(v, -gatePassage(q));
  addToSlot(slots, SLOT_MASONRY, v);
}

// Gatehouse block 3.2 wide and 2 deep under a gable roof with its ridge along y, 4 up; open below without end.
float gableBlock(vec3 u) {
  float block = max(abs(u.x) - 1.6, abs(u.y) - 1.0);
  vec2 roof = rotate2D(vec2(abs(u.x), u.z - 4.0), 0.5);
  return max(block, roof.y);
}

// The gatehouse's passage 2.4 wide under a ceiling 3 up, all along y except the grille plate 0.7 < u.y < 0.9.
float gatehouseHollow(vec3 u) {
  return max3(abs(u.x) - 1.2, u.z - 3.0, 0.1 - abs(u.y - 0.8));
}

// Eight vertical slots 0.14 wide on a pitch of 0.25 across |u.x| < 0.945, up to 3, broken by a bar at 0.9 to 1.1.
float grilleSlots(vec3 u) {
  // zero on the slot centres |u.x| = 0.125, 0.375, 0.625, 0.875
  float x = abs(abs(abs(u.x) - 0.5) - 0.25) - 0.125;
  return max3(abs(x) - 0.07, u.z - 3.0, 0.1 - abs(u.z - 1.0));
}

// Gatehouse on the ringed keep's outer wall at +y, with the portcullis grille in its passage.
void addGatehouse(vec3 p, inout Slots slots) {
  vec3 u = p - RINGED_KEEP_CENTRE - vec3(0.0, 15.0, 0.0);
  float v = gableBlock(u);
  v = max(v, -gatehouseHollow(u));
  v = max(v, -grilleSlots(u));
  addToSlot(slots, SLOT_DARK_METAL, v);
}

// Beacon keep: a ring wall, the hollow spire, eight stepped turrets and eight blind arched recesses.
void addBeaconKeep(vec3 p, inout Slots slots) {
  vec3 q = p - BEACON_KEEP_CENTRE;
  float v = FAR;
  v = min(v, ringParapet(q - vec3(0.0, 0.0, 14.0), 10.2));
  v = min(v, ringParapet(q - vec3(0.0, 0.0, 40.0), 1.0));
  float direction = directionAngle(q.xy);
  float rho = length(q.xy);
  float a = foldAngle(direction);
  vec3 f = polarPoint(rho, a, q.z);
  // turret tops rise 5 a sector from +y to -y, counted on the unfolded direction
  float top = 17.0 + 5.0 * floor(abs(direction) / SECTOR);
  v = min(v, ringParapet(f - vec3(0.0, 10.0, top), 1.0));
  a = foldAngle(a);
  vec3 g = polarPoint(rho, a, q.z - 10.0);
  // starting 0.1 further out, the recesses leave a back wall: blind arches
  v = max(v, -archOpening(g, 11.1));
  addToSlot(slots, SLOT_MASONRY, v);
}
