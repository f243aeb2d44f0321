// The terrain (slot 0). Not built yet: a flat floor at z = 0.
float terrainDistance(vec3 p) {
  return p.z;
}
