// The village: houses, the roofed pillar, plank platforms with crates, lying cylinders and the nine dome huts.
// Not built yet: these steps leave their slots at FAR.

void timberFrameHouse(vec3 p) {
}

void gabledHouse(vec3 p) {
}

void roofedPillar(vec3 p) {
}

void plankPlatforms(vec3 p) {
}

void lyingCylinders(vec3 p) {
}

void domeHuts(vec3 p) {
}
