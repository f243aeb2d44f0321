// The gold structure on the mesa and its dish figures (slot 3).
// Not built yet: these steps leave their slots at FAR.

void mesaStructure(vec3 p) {
}
