// The terrain (the ground's slot): a valley floor, the hollow's walls on the -y side with a
// shaft, a channel and a cut in them, a plateau block with a tunnel, a ramp, a
// leaning column and a mesa, all eroded by noise, over a flat ground plane.
// z is up, angles are radians. Each feature joins one running value in turn;
// a subtraction or intersection acts on all of it built so far.

// Solid of the hollow's mass: the half-space y < 0 outside the ball of radius 100 about (0, 0, 20).
float hollowMass(vec3 p) {
  return max(100.0 - length(p - vec3(0.0, 0.0, 20.0)), p.y);
}

// Vertical cylinder of radius 15 about (28, -78.3), unbounded in z: the beacon keep's shaft.
float beaconShaft(vec3 p) {
  return length(p.xy - vec2(28.0, -78.3)) - 15.0;
}

// Cylinder of radius 20 along a tilted axis rising towards +x and +y over the diagonal x = y.
float channelCylinder(vec3 p) {
  vec3 q = p;
  q.xy = rotate2D(q.xy, 0.785);
  q.yz = rotate2D(q.yz, -0.314);
  q.z -= 50.0;
  return length(q.xz) - 20.0;
}

// Cylinder of radius 99 about the vertical line through (-100, 0), above z = 60, unbounded upwards.
float westernCut(vec3 p) {
  vec3 q = p - vec3(-100.0, 0.0, 60.0);
  return max(-q.z, length(q.xy) - 99.0);
}

// Wedge below z = 15, behind y = -40 and a face turned 0.628 from the y axis, less the tunnel.
// Only the first face is in the turned frame; the y face and the tunnel use the world x and y.
float plateauBlock(vec3 p) {
  vec2 q = rotate2D(p.xy, -0.628);
  float b = max(q.x, p.z - 15.0);
  b = max(b, p.y + 40.0);
  // the tunnel: radius 10 about the line x = 15, z = 0 along y
  return max(b, 10.0 - length(vec2(p.x - 15.0, p.z)));
}

// Solid below a plane rising towards -y at 0.3611, for x < 0 and z < 15.
float ramp(vec3 p) {
  vec2 turned = rotate2D(p.yz, 0.3611);
  // turned.y is the height above the sloping plane
  return max(max(turned.y, p.x), p.z - 15.0);
}

// Cylinder of radius 6 through (28, -40, 0), leaning from the vertical towards -x and -y.
float leaningColumn(vec3 p) {
  vec3 q = p - vec3(28.0, -40.0, 0.0);
  q.xy = rotate2D(q.xy, -0.942);
  q.xz = rotate2D(q.xz, -0.4082);
  return length(q.xy) - 6.0;
}

// Vertical cylinder of radius 20 about (-23, -93), flat-topped at z = 38, unbounded downwards.
float mesa(vec3 p) {
  vec3 q = p - vec3(-23.0, -93.0, 38.0);
  return max(length(q.xy) - 20.0, q.z);
}

// Noise term in [-4, 3.75): negative where material may survive the erosion.
float erosionTerm(vec3 p) {
  return 4.0 * (-1.0 + 2.0 * fbm5(p / 4.0));
}

// The landscape's distance value; not a true distance where the erosion cuts it.
float terrainDistance(vec3 p) {
  float t = p.z - 1.0;
  t = min(t, hollowMass(p));
  t = max(t, -beaconShaft(p));
  t = max(t, -channelCylinder(p));
  t = smoothMax(t, -westernCut(p), 0.1);
  t = smoothMin(t, plateauBlock(p), 0.3);
  t = min(t, ramp(p));
  t = smoothMin(t, leaningColumn(p), 0.3);
  t = min(mesa(p), t);
  t = smoothMax(t, erosionTerm(p), 1.0);
  return min(t, p.z);
}
