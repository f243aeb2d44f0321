// One pixel's shading: march the view ray, probe the surface, choose its
// material, light it.
vec3 shadeRay(vec3 origin) {
  surface.position = marchRay(origin, viewRay);
  surface.slot = nearestSlot();
  surface.normal = surfaceNormal(surface.position);
  surface.occlusion = occlusionProbe(surface.position, surface.normal);
  applyMaterial();
  return lightSurface();
}
