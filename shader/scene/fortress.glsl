// The square fortress (slot 10).
// Not built yet: these steps leave their slots at FAR.

void squareFortress(vec3 p) {
}
