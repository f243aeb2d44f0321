// Frame and camera: the named constants, the state every routine shares for one
// pixel, and the entry. World coordinates have z up; angles are radians.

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

// The pixel's unit camera ray, read by the march and, negated, by the lighting.
vec3 viewRay;

vec3 shadeRay(vec3 origin);

// Camera ray through the pixel centre, then the radiance encoded with exposure 2 and gamma 2.
void renderPixel(out vec4 colour, vec2 pixel) {
  vec2 s = 2.0 * pixel / R - 1.0;
  s.x *= R.x / R.y;
  vec3 d = normalize(vec3(s, -4.0));
  d.yz = rotate2D(d.yz, 1.45);
  d.xy = rotate2D(d.xy, -3.66);
  viewRay = d;
  colour.rgb = sqrt(2.0 * shadeRay(CAMERA_POSITION));
}

void main() {
  renderPixel(gl_FragColor, gl_FragCoord.xy);
}
