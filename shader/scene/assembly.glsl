// The scene distance field: the terrain into the ground's slot, every object
// step into its slots, then the union of all of them. Every step runs at every
// call; the march reads the slots once, where it stopped.
float sceneDistance(vec3 p) {
  clearObjectSlots();
  slotDistance[SLOT_GROUND] = terrainDistance(p);
  addRingedKeep(p);
  addGatehouse(p);
  addBeaconKeep(p);
  addSquareFortress(p);
  addTimberFrameHouse(p);
  addGabledHouse(p);
  addRoofedPillar(p);
  addPlankPlatforms(p);
  addLyingCylinders(p);
  addDomeHuts(p);
  addOrchardField(p);
  addRockField(p);
  addMazeWalls(p);
  addMesaStructure(p);
  return slotUnion();
}
