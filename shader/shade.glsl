// Stand-in until the scene and its shading exist: a colour made from the view ray.
vec3 shadeRay(vec3 origin) {
  return 0.5 * (viewRay * 0.5 + 0.5);
}
