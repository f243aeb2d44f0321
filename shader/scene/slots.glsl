// The eleven material slots: per-slot distances left by the latest
// sceneDistance call. Objects lower their slot by min; the march reads the
// array once, where it stopped.
//  0 ground      1 dark metal   2 masonry   3 gold    4 timber   5 plaster
//  6 brass       7 grey stone   8 straw     9 foliage 10 dark earth
float slotDistance[11];
