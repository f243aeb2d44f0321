// Round keeps: the ringed keep (slot 2), its gatehouse with the portcullis grille (slot 1) and the beacon keep (slot 2).
// Not built yet: these steps leave their slots at FAR.

void ringedKeep(vec3 p) {
}

void gatehouse(vec3 p) {
}

void beaconKeep(vec3 p) {
}
