// The eleven material slots: one scene evaluation's distance to each material,
// which sceneDistance hands back beside the scene's distance and the march
// reads once, where it stopped. A scene routine named add... is an object step:
// it folds its object into the slots it is given and returns nothing; every
// other scene routine returns a distance.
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

// d[k] is slot k's distance. The ground's slot holds the terrain alone; the
// others start at FAR. A struct, as GLSL 1.10 hands no array out of a routine.
struct Slots {
  float d[SLOT_COUNT];
};

// An object's value folded into its slot: a plain union with what the slot holds.
void addToSlot(inout Slots slots, int slot, float value) {
  slots.d[slot] = min(slots.d[slot], value);
}

// Every slot but the ground's back to FAR: nothing of it near.
void clearObjectSlots(inout Slots slots) {
  for (int k = SLOT_GROUND + 1; k < SLOT_COUNT; k++) slots.d[k] = FAR;
}

// The union of all slots: the scene's distance.
float slotUnion(Slots slots) {
  float r = slots.d[SLOT_GROUND];
  for (int k = SLOT_GROUND + 1; k < SLOT_COUNT; k++) r = min(r, slots.d[k]);
  return r;
}
