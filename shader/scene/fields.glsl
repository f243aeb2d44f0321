// The orchard (slot 9), the rock field (slot 7) and the maze walls (slot 10).
// Not built yet: these steps leave their slots at FAR.

void orchardField(vec3 p) {
}

void rockField(vec3 p) {
}

void mazeWalls(vec3 p) {
}
