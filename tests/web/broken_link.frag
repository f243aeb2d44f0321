#version 300 es
// A program that compiles but that the linker must refuse: it reads an input
// that the page's vertex shader does not write.
precision highp float;
in vec3 unwritten;
out vec4 fragColor;
void main(){fragColor=vec4(unwritten,1.0);}
