// The pixel's surface record, handed from stage to stage: the march and the
// surface probe fill where it is and what it is made of, the material stage
// its optics (and adjusts the occlusion), the lighting reads all of it.
struct SurfaceSample {
  vec3 position;    // where the march stopped
  int slot;         // the material slot nearest there
  vec3 normal;      // unit, outwards
  vec3 albedo;
  float roughness;
  float metalness;
  float occlusion;  // 1 open; the probe gives 0.1 to 1, plaster can take it lower
};
