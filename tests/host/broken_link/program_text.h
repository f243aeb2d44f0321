// A fragment program that compiles but cannot link: the routine it calls is
// declared and never defined.
static const char hollowProgramText[] =
    "vec3 missingRoutine(vec2 p);void main(){gl_FragColor=vec4(missingRoutine(gl_FragCoord.xy),1.0);}";
