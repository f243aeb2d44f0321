#version 300 es
// A program the compiler must refuse: GLSL ES has no implicit int-to-float
// conversion, so 2 times a float is an error.
precision highp float;
out vec4 fragColor;
uniform vec2 R;
void main(){fragColor=vec4(2*gl_FragCoord.x/R.x);}
