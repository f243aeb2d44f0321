// One pixel's shading: march the view ray, probe the surface, choose its
// material, light it.
vec3 shadeRay(vec3 origin, vec3 ray) {
  SurfaceSample surface;
  Slots slots;
  surface.position = marchRay(origin, ray, slots);
  surface.slot = nearestSlot(slots);
  surface.normal = surfaceNormal(surface.position);
  surface.occlusion = occlusionProbe(surface.position, surface.normal);
  applyMaterial(surface);
  return lightSurface(surface, ray);
}
