// The orchard (foliage), the rock field (grey stone) and the maze walls (dark earth): scaled,
// turned instances of the field primitives. z up, angles in radians. To turn a frame
// by t is to rotate the point's (x, y) by t, which turns the shape by -t.

const float ORCHARD_SCALE = 1.5;
const float ROCK_SCALE = 2.5;
const float MAZE_WALL_CELL = 1.5;

// Small capped stems over the quarter-plane with its corner at (77, -32).
void addOrchardField(vec3 p, inout Slots slots) {
  vec3 q = p - vec3(77.0, -32.0, 0.0);
  q.xy = rotate2D(q.xy, -0.8);
  addToSlot(slots, SLOT_FOLIAGE, scatterField(ORCHARD_SCALE * q, 0.5) / ORCHARD_SCALE);
}

// Small whole spheres over the quarter-plane x < 30, y < -20, turned a little.
void addRockField(vec3 p, inout Slots slots) {
  vec3 q = p - vec3(30.0, -20.0, 0.0);
  q.xy = rotate2D(q.xy, 3.14);
  // The cut plane lies far below each sphere, so the spheres stay whole.
  addToSlot(slots, SLOT_GREY_STONE, scatterField(ROCK_SCALE * q, -10.5) / ROCK_SCALE);
}

// Maze walls 1.5 thick and 17 high on the world diagonals, kept in the quarter-plane
// behind the corner (-84.17, -55.83); no floor.
void addMazeWalls(vec3 p, inout Slots slots) {
  vec3 q = p;
  q.xy = rotate2D(q.xy, -0.785);
  float v = MAZE_WALL_CELL * mazeDistance(q.xy / MAZE_WALL_CELL);
  v = max(v, q.z - 17.0);
  v = max(v, q.x + 99.0);
  v = max(v, q.y - 20.0);
  addToSlot(slots, SLOT_DARK_EARTH, v);
}
