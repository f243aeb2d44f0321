// A fragment program the driver must refuse: GLSL 1.10 has no implicit
// int-to-float conversion.
static const char hollowProgramText[] = "void main(){gl_FragColor=vec4(2*gl_FragCoord.x);}";
