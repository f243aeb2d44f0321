// Battlement primitives: a straight crenellated wall and the same wall bent
// into a ring. z up, angles in radians. The wall's own frame: x along the wall
// (pitch 1, a crenel centred on every whole x), y across it (centred on y = 0),
// merlon tops at z = 0; the core wall runs down without end.

// Direction of v about the vertical axis, from +y towards +x, in [-pi, pi]; 0 on the axis itself, which has none.
float directionAngle(vec2 v) {
  return dot(v, v) > 0.0 ? atan(v.x, v.y) : 0.0;
}

// Straight crenellated wall: a parapet 0.8 thick with merlons above and corbels below, on a core wall 0.4 thick.
float battlementProfile(vec3 p) {
  float h = abs(p.y) - 0.4;
  h = max(h, -2.0 - p.z);
  h = max(h, p.z);
  // the slab survives in the merlon columns and in the parapet band
  float gaps = min(abs(mod(p.x, 1.0) - 0.5) - 0.3, abs(p.z + 1.1) - 0.5);
  h = max(h, gaps);
  // the core wall, from inside the parapet down without end
  return min(h, max(abs(p.y) - 0.2, p.z + 1.0));
}

// The crenellated wall bent around the vertical axis, centre line on the circle of the given radius: along
// the wall it counts arc length on that circle, so it is no exact distance off it. Its seam faces -y.
float ringParapet(vec3 p, float radius) {
  float arc = directionAngle(p.xy) * radius;
  return battlementProfile(vec3(arc, length(p.xy) - radius, p.z));
}
