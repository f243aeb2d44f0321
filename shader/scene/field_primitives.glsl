// Field primitives: the dome hut, the scattered field, the maze and the dish figure.
// z up, angles in radians. Each is built at the origin of its own frame; callers
// move, turn and scale the point. Only addDomeHut writes slots (the dome straw, the
// post grey stone).

// A ball of radius 2.5 smoothly cut by the plane z = 1.1: the blend leaves a lens
// from z 1.24 to 2.36 on the axis.
float hutDome(vec3 p) {
  return smoothMax(length(p) - 2.5, 1.1 - p.z, 2.0);
}

// A vertical cylinder of radius 1 below z = 2, unbounded downwards.
float hutPost(vec3 p) {
  return max(length(p.xy) - 1.0, p.z - 2.0);
}

// A straw dome on a stone post whose top lies inside the dome.
void addDomeHut(vec3 p, inout Slots slots) {
  addToSlot(slots, SLOT_STRAW, hutDome(p));
  addToSlot(slots, SLOT_GREY_STONE, hutPost(p));
}

const float FIELD_CELL = 10.0;

// A sphere of radius 1 cut below z = cutHeight, on a stem of radius 0.2 up to z 0.5,
// unbounded downwards.
float stemmedSphere(vec3 p, float cutHeight) {
  float d = max(length(p) - 1.0, cutHeight - p.z);
  return min(d, max(length(p.xy) - 0.2, p.z - 0.5));
}

// One jittered stemmed sphere per 10 x 10 cell over the quarter-plane x, y >= 0;
// only the point's own cell is consulted, so near a border this is a bound.
float scatterField(vec3 p, float cutHeight) {
  p.xy = max(p.xy, 0.0);
  vec2 c = floor(p.xy / FIELD_CELL);
  p.xy = mod(p.xy, FIELD_CELL) - 5.0;
  p.x += (-1.0 + 2.0 * hash2(c)) * 3.0;
  p.y += (-1.0 + 2.0 * hash2(c + vec2(0.1, 0.1))) * 3.0;
  p.z -= hash2(c + vec2(0.2, 0.2));
  return stemmedSphere(p, cutHeight);
}

// 1 where the unit maze cell holding c is filled, else 0: rooms (even, even) are open,
// posts (odd, odd) filled, links between them filled by the cell's hash.
float mazeCellFilled(vec2 c) {
  vec2 cell = floor(c);
  // Parity from the whole cell index, so a point just below a cell edge keeps its cell's parity.
  vec2 o = mod(cell, 2.0);
  if (o.x == 0.0 && o.y == 0.0) return 0.0;
  if (o.x == 1.0 && o.y == 1.0) return 1.0;
  return hash2(cell) > 0.5 ? 1.0 : 0.0;
}

// 2-D distance to the filled maze cells: minus the distance to the own cell's edge
// inside a filled cell, the exact distance to the nearest filled cell in an open one.
float mazeDistance(vec2 q) {
  vec2 f = fract(q);
  if (mazeCellFilled(q) != 0.0) {
    vec2 d = abs(f - 0.5) - 0.5;
    return max(d.x, d.y);
  }
  float h = FAR;
  if (mazeCellFilled(q + vec2(0.0, 1.0)) != 0.0) h = min(h, 1.0 - f.y);
  if (mazeCellFilled(q - vec2(0.0, 1.0)) != 0.0) h = min(h, f.y);
  if (mazeCellFilled(q + vec2(1.0, 0.0)) != 0.0) h = min(h, 1.0 - f.x);
  if (mazeCellFilled(q - vec2(1.0, 0.0)) != 0.0) h = min(h, f.x);
  // Every cell corner touches a post, so the nearest corner is always filled ground.
  return min(h, length(0.5 - abs(f - 0.5)));
}

const float DISH_SCALE = 1.5;

// A post of radius 1/3 with a rounded top at the origin, carrying a disc of radius 1
// tilted up towards +y and a small knob under its far rim, blended into one form.
float dishFigure(vec3 p) {
  vec3 h = DISH_SCALE * p;
  float d = length(vec3(h.xy, max(0.0, h.z))) - 0.5;
  h.yz = rotate2D(h.yz, -0.785);
  h.y -= 1.5;
  // The disc: radius 1.5, thickness 0.6, softened edges.
  float disc = smoothMax(length(h.xy) - 1.5, abs(h.z) - 0.3, 8.0);
  d = smoothMin(d, disc, 1.5);
  h.y -= 1.0;
  h.z += 0.5;
  d = smoothMin(d, length(h) - 0.3, 4.0);
  return d / DISH_SCALE;
}
