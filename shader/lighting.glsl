// Stand-in until the lighting is built: a fixed sun and the occlusion.
vec3 lightSurface() {
  float sun = max(dot(surface.normal, normalize(vec3(0.3, 0.5, 1.0))), 0.0);
  return surface.albedo * (0.1 + 0.4 * sun) * surface.occlusion;
}
