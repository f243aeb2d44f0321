// The gold structure on the mesa and its six dish figures (gold). z up, angles in
// radians. The structure's frame has its origin on the mesa's top, 1 south of its
// axis, turned by 0.1 so that +y faces the valley; the lattice's front face is the
// frame's plane y = 0, and everything but the figures runs on without end towards -y.

const vec3 MESA_ORIGIN = vec3(-23.0, -94.0, 38.0);
const float LATTICE_CELL = 0.5;

// A world point in the mesa structure's frame.
vec3 mesaFrame(vec3 p) {
  vec3 c = p - MESA_ORIGIN;
  c.xy = rotate2D(c.xy, 0.1);
  return c;
}

// The maze lattice in the frame's vertical (x, z) plane, behind the front face and
// within 14 of the frame's y axis.
float mesaLattice(vec3 c) {
  float v = LATTICE_CELL * mazeDistance(c.xz / LATTICE_CELL);
  v = max(v, c.y);
  return max(v, length(c.xz) - 14.0);
}

// The ramp's frame: z is the height above the ramp's surface, which rises towards -y
// at 0.8 and crosses the front face at c.z = 5.
vec3 rampFrame(vec3 c) {
  vec3 a = c;
  a.z -= 5.0;
  a.yz = rotate2D(a.yz, 0.8);
  return a;
}

// Three dish figures on the +x side of the ramp, mirrored to the -x side; the turns
// apply in the mirrored frame.
float mesaDishFigures(vec3 c) {
  vec3 a = c + vec3(0.0, 0.0, 2.0);
  a.x = abs(a.x);
  float v = dishFigure(a - vec3(3.0, 2.0, 5.0));
  vec3 f = a - vec3(7.0, 1.5, 4.0);
  f.xy = rotate2D(f.xy, 0.31);
  v = min(v, dishFigure(f));
  f = a - vec3(9.0, 1.0, 2.0);
  f.xy = rotate2D(f.xy, 0.93);
  return min(v, dishFigure(f));
}

// The lattice with its ramp, rails and tube, cut to world z > 37 and bored through.
void addMesaStructure(vec3 p, inout Slots slots) {
  vec3 c = mesaFrame(p);
  float v = mesaLattice(c);
  vec3 a = rampFrame(c);
  // The ramp, a slab 2 wide below its surface.
  v = min(v, max(a.z, abs(a.x) - 1.0));
  // Two rails of radius 0.2 along the ramp's top edges.
  v = min(v, length(vec2(a.z, abs(a.x) - 1.0)) - 0.2);
  v = max(v, 37.0 - p.z);
  // The bore's axis: the frame's horizontal line x = 0, z = 5.
  float axial = length(vec2(c.x, c.z - 5.0));
  // The tube, radius 1.5, standing 0.5 proud of the front face.
  v = min(v, max(axial - 1.5, c.y - 0.5));
  v = max(v, 1.0 - axial);
  addToSlot(slots, SLOT_GOLD, v);
  addToSlot(slots, SLOT_GOLD, mesaDishFigures(c));
}
