// Stand-in until the material table is built: every slot a mid grey.
void applyMaterial() {
  surface.albedo = vec3(0.5);
  surface.roughness = 0.5;
  surface.metalness = 0.0;
}
