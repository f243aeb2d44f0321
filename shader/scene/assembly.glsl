// The scene distance field: the terrain into the ground's slot, every object
// step into its slots, then the union of all of them. Every step runs at every
// call; the slots come back beside the distance.
float sceneDistance(vec3 p, out Slots slots) {
  clearObjectSlots(slots);
  slots.d[SLOT_GROUND] = terrainDistance(p);
  addRingedKeep(p, slots);
  addGatehouse(p, slots);
  addBeaconKeep(p, slots);
  addSquareFortress(p, slots);
  addTimberFrameHouse(p, slots);
  addGabledHouse(p, slots);
  addRoofedPillar(p, slots);
  addPlankPlatforms(p, slots);
  addLyingCylinders(p, slots);
  addDomeHuts(p, slots);
  addOrchardField(p, slots);
  addRockField(p, slots);
  addMazeWalls(p, slots);
  addMesaStructure(p, slots);
  return slotUnion(slots);
}
