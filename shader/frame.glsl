// Frame and camera: the named constants, the program's one input, the camera
// and the entry. World coordinates have z up; angles are radians.

const float EPSILON = 0.0001;
const float FAR = 999.0;
const float SECTOR = 0.785398;
const float HALF_SECTOR = 0.392699;
const float PI = 3.141592653589;

// Skip work that provably adds nothing to the pixel (false gives the literal
// program, for measuring what the skipping saves).
const bool FAST_PATHS = true;

const vec3 CAMERA_POSITION = vec3(90.1, 108.2, 35.3);

// The screen size in pixels: the program's only uniform.
uniform vec2 R;

// The pixel's radiance seen from origin along the unit ray.
vec3 shadeRay(vec3 origin, vec3 ray);

// The unit camera ray through the pixel centre: a focal length of 4 half-heights,
// the vertical extent fixed and the horizontal one following the screen's shape.
vec3 cameraRay(vec2 pixel) {
  vec2 s = 2.0 * pixel / R - 1.0;
  s.x *= R.x / R.y;
  vec3 d = normalize(vec3(s, -4.0));
  d.yz = rotate2D(d.yz, 1.45);
  d.xy = rotate2D(d.xy, -3.66);
  return d;
}

// The pixel's radiance, encoded with exposure 2 and gamma 2.
void renderPixel(out vec4 colour, vec2 pixel) {
  colour.rgb = sqrt(2.0 * shadeRay(CAMERA_POSITION, cameraRay(pixel)));
}

void main() {
  renderPixel(gl_FragColor, gl_FragCoord.xy);
}
