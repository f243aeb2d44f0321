// The eleven material slots: per-slot distances left by the latest
// sceneDistance call, one slot for each material. A scene routine named add...
// is an object step: it folds its object into its slots and returns nothing;
// every other scene routine returns a distance.
const int SLOT_GROUND = 0;
const int SLOT_DARK_METAL = 1;
const int SLOT_MASONRY = 2;
const int SLOT_GOLD = 3;
const int SLOT_TIMBER = 4;
const int SLOT_PLASTER = 5;
const int SLOT_BRASS = 6;
const int SLOT_GREY_STONE = 7;
const int SLOT_STRAW = 8;
const int SLOT_FOLIAGE = 9;
const int SLOT_DARK_EARTH = 10;
const int SLOT_COUNT = 11;

// The ground's slot holds the terrain alone; the others start at FAR.
float slotDistance[SLOT_COUNT];

// An object's value folded into its slot: a plain union with what the slot holds.
void addToSlot(int slot, float d) {
  slotDistance[slot] = min(slotDistance[slot], d);
}

// Every slot but the ground's back to FAR: nothing of it near.
void clearObjectSlots() {
  for (int k = SLOT_GROUND + 1; k < SLOT_COUNT; k++) slotDistance[k] = FAR;
}

// The union of all slots: the scene's distance.
float slotUnion() {
  float r = slotDistance[SLOT_GROUND];
  for (int k = SLOT_GROUND + 1; k < SLOT_COUNT; k++) r = min(r, slotDistance[k]);
  return r;
}
