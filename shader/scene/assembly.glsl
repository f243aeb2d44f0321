// The scene distance field: terrain into slot 0, every object step into its
// slots, then the union of all eleven. Every step runs at every call.
float sceneDistance(vec3 p) {
  for (int k = 1; k < 11; k++) slotDistance[k] = FAR;
  slotDistance[0] = terrainDistance(p);
  ringedKeep(p);
  gatehouse(p);
  beaconKeep(p);
  squareFortress(p);
  timberFrameHouse(p);
  gabledHouse(p);
  roofedPillar(p);
  plankPlatforms(p);
  lyingCylinders(p);
  domeHuts(p);
  orchardField(p);
  rockField(p);
  mazeWalls(p);
  mesaStructure(p);
  float r = slotDistance[0];
  for (int k = 1; k < 11; k++) r = min(r, slotDistance[k]);
  return r;
}
