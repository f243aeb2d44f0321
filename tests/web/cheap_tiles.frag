#version 300 es
// A stand-in for a fast GPU: tiles that cost next to nothing, so that each
// submission takes what the page's timing of it adds and no more.
precision highp float;
out vec4 fragColor;
uniform vec2 R;
void main(){fragColor=vec4(gl_FragCoord.xy/R,0.5,1.0);}
