// hollow-bench: where the picture's time goes on this machine's GL driver.
// Prints a Markdown report on stdout and its progress on stderr.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "headless_gl.h"
#include "routine_editor.h"
#include "program_text.h"
#include "readable_program_text.h"

namespace {

const char* const kUsage =
    "usage: hollow-bench [--runs N] [--quick]\n"
    "       hollow-bench --compile-once\n"
    "Measures the still renderer on this machine's GL driver: compile time, render\n"
    "time by size and by thread count, peak memory, the fast paths against the\n"
    "literal program, the scene evaluations a pixel makes and what each part of\n"
    "one evaluation costs. Prints a Markdown report on stdout; progress on stderr.\n"
    "Takes about a quarter of an hour (--quick: under two minutes).\n"
    "  --runs N        runs of each timing, for the median and spread (default 3)\n"
    "  --quick         one run each and only the smaller sizes\n"
    "  --compile-once  build the stored program in a new headless context, draw one\n"
    "                  pixel (so that the driver compiles its machine code) and print\n"
    "                  the seconds that took; the compile timing runs the benchmark\n"
    "                  itself this way, one process a build\n";

struct Timing {
  std::vector<double> seconds;
  long peakKilobytes = 0;
  double median() const {
    std::vector<double> s = seconds;
    std::sort(s.begin(), s.end());
    return s.empty() ? 0.0 : (s.size() % 2 ? s[s.size() / 2] : 0.5 * (s[s.size() / 2 - 1] + s[s.size() / 2]));
  }
  std::string text() const {
    char buffer[96];
    auto [low, high] = std::minmax_element(seconds.begin(), seconds.end());
    std::snprintf(buffer, sizeof buffer, "%.2f s (%.2f to %.2f, %zu run%s)", median(), *low, *high, seconds.size(),
                  seconds.size() == 1 ? "" : "s");
    return buffer;
  }
};

// Runs a program to its end with extra environment settings; returns its wall
// time and peak resident memory. Throws if it fails.
double runOnce(const std::vector<std::string>& command, const std::vector<std::string>& environment, long& peakKb) {
  auto start = std::chrono::steady_clock::now();
  pid_t child = fork();
  if (child == 0) {
    for (const std::string& setting : environment) putenv(const_cast<char*>(setting.c_str()));
    int devnull = open("/dev/null", O_WRONLY);
    dup2(devnull, 1);
    dup2(devnull, 2);
    std::vector<char*> argv;
    for (const std::string& word : command) argv.push_back(const_cast<char*>(word.c_str()));
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    _exit(127);
  }
  int status = 0;
  rusage usage{};
  wait4(child, &status, 0, &usage);
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) throw std::runtime_error("'" + command[0] + "' failed");
  peakKb = std::max(peakKb, usage.ru_maxrss);
  return seconds;
}

Timing timeRuns(int runs, const std::vector<std::string>& command, const std::vector<std::string>& environment = {}) {
  Timing timing;
  for (int i = 0; i < runs; ++i) timing.seconds.push_back(runOnce(command, environment, timing.peakKilobytes));
  return timing;
}

std::string fileBytes(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), {});
}

// A picture file of the benchmark's own in /tmp, removed however the report that made it ends.
struct TempPicture {
  explicit TempPicture(const std::string& name)
      : path("/tmp/hollow-bench-" + std::to_string(getpid()) + "-" + name) {}
  ~TempPicture() { std::remove(path.c_str()); }
  TempPicture(const TempPicture&) = delete;
  TempPicture& operator=(const TempPicture&) = delete;
  std::string path;
};

std::vector<std::string> still(const char* binary, const std::string& size, const std::string& output,
                               bool hostTiles = false) {
  std::vector<std::string> command = {binary, "--size", size, "--output", output};
  if (hostTiles) command.push_back("--host-tiles");
  return command;
}

void progress(const std::string& what) { std::fprintf(stderr, "hollow-bench: %s\n", what.c_str()); }

// In a child process: build the program and draw one pixel, which makes the
// driver compile its machine code; prints the seconds that took.
int compileOnce() try {
  auto start = std::chrono::steady_clock::now();
  hollow::HeadlessGl gl;
  GLuint program = hollow::buildFragmentProgram(hollowProgramText);
  hollow::RenderTarget target(1, 1, GL_RGB);
  glUseProgram(program);
  glUniform2f(glGetUniformLocation(program, "R"), 1.0f, 1.0f);
  glRectf(-1.0f, -1.0f, 1.0f, 1.0f);
  glFinish();
  std::printf("%.3f\n", std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  return 0;
} catch (const std::exception& e) {
  std::fprintf(stderr, "hollow-bench: %s\n", e.what());
  return 1;
}

// The shipped program, names as written, counting its scene evaluations by
// stage: the march's are read when the slot is chosen, the probe's when the
// material is applied, and the rest are the shadow marches'. Each pixel returns
// (march calls, probe calls, shadow calls, 1 where the march used all its steps).
std::string instrumentedProgram() {
  std::string text = "float sceneCalls;float marchCalls;float probeCalls;" + std::string(hollowReadableProgramText);
  text = hollow::prependToRoutine(text, "sceneDistance", "sceneCalls+=1.0;");
  text = hollow::prependToRoutine(text, "nearestSlot", "marchCalls=sceneCalls;");
  text = hollow::prependToRoutine(text, "applyMaterial", "probeCalls=sceneCalls-marchCalls;");
  return hollow::renameRoutine(text, "main", "shippedMain") + R"(
void main() {
  sceneCalls = 0.0;
  vec4 colour;
  renderPixel(colour, gl_FragCoord.xy);
  float fullMarch = marchCalls == float(MARCH_STEPS + 1) ? 1.0 : 0.0;
  gl_FragColor = vec4(marchCalls, probeCalls, sceneCalls - marchCalls - probeCalls, fullMarch);
})";
}

struct Work {
  double meanCalls = 0, maxCalls = 0, march = 0, probe = 0, shadows = 0, fullMarches = 0;
};

Work countWork(int width, int height) {
  hollow::HeadlessGl gl;
  GLuint program = hollow::buildFragmentProgram(instrumentedProgram());
  hollow::RenderTarget target(width, height, GL_RGBA32F);
  glClampColor(GL_CLAMP_FRAGMENT_COLOR, GL_FALSE);
  glUseProgram(program);
  glUniform2f(glGetUniformLocation(program, "R"), static_cast<float>(width), static_cast<float>(height));
  glRectf(-1.0f, -1.0f, 1.0f, 1.0f);
  std::vector<float> counts(static_cast<size_t>(width) * height * 4);
  glReadPixels(0, 0, width, height, GL_RGBA, GL_FLOAT, counts.data());
  Work work;
  double total = 0;
  for (size_t i = 0; i < counts.size(); i += 4) {
    double calls = counts[i] + counts[i + 1] + counts[i + 2];
    total += calls;
    work.maxCalls = std::max(work.maxCalls, calls);
    work.march += counts[i];
    work.probe += counts[i + 1];
    work.shadows += counts[i + 2];
    work.fullMarches += counts[i + 3];
  }
  double pixels = static_cast<double>(width) * height;
  work.meanCalls = total / pixels;
  work.march /= total;
  work.probe /= total;
  work.shadows /= total;
  work.fullMarches /= pixels;
  return work;
}

// The shipped program, names as written, whose pixels instead evaluate one part
// of the scene 64 times along a walk over the scene (each point depends on the
// last value, so nothing is shared between evaluations). The slots are reset
// before and folded after each evaluation, as sceneDistance does.
std::string partCostProgram(const std::string& part) {
  return hollow::renameRoutine(hollowReadableProgramText, "main", "shippedMain") + R"(
float partValue(vec3 p) {
  Slots slots;
  slots.d[SLOT_GROUND] = FAR;
  clearObjectSlots(slots);
  )" + part + R"(;
  return slotUnion(slots);
}
void main() {
  vec2 s = gl_FragCoord.xy / R;
  vec3 p = vec3(-150.0 + 250.0 * s.x, -100.0 + 210.0 * s.y, 10.0);
  float sum = 0.0;
  for (int i = 0; i < 64; i++) {
    float d = partValue(p);
    sum += d;
    p += vec3(0.37, -0.21, 0.13) + 1e-9 * d;
  }
  gl_FragColor = vec4(sum * 1e-9);
})";
}

struct Part {
  const char* name;
  const char* call;
};

// The steps of one scene evaluation, each timed alone.
const Part kParts[] = {
    {"terrain", "slots.d[SLOT_GROUND] = terrainDistance(p)"},
    {"erosion noise (in the terrain)", "slots.d[SLOT_GROUND] = erosionTerm(p)"},
    {"ringed keep", "addRingedKeep(p, slots)"},
    {"gatehouse", "addGatehouse(p, slots)"},
    {"beacon keep", "addBeaconKeep(p, slots)"},
    {"square fortress", "addSquareFortress(p, slots)"},
    {"timber-frame house", "addTimberFrameHouse(p, slots)"},
    {"gabled house", "addGabledHouse(p, slots)"},
    {"roofed pillar", "addRoofedPillar(p, slots)"},
    {"plank platforms", "addPlankPlatforms(p, slots)"},
    {"lying cylinders", "addLyingCylinders(p, slots)"},
    {"dome huts", "addDomeHuts(p, slots)"},
    {"orchard", "addOrchardField(p, slots)"},
    {"rock field", "addRockField(p, slots)"},
    {"maze walls", "addMazeWalls(p, slots)"},
    {"mesa structure", "addMesaStructure(p, slots)"},
    {"mesa dish figures (in the structure)", "addToSlot(slots, SLOT_GOLD, mesaDishFigures(mesaFrame(p)))"},
};

// Seconds for one draw of a part-cost program at the given size: the median of
// three draws after one that lets the driver compile its machine code.
double drawSeconds(const std::string& part, int width, int height) {
  hollow::HeadlessGl gl;
  GLuint program = hollow::buildFragmentProgram(partCostProgram(part));
  hollow::RenderTarget target(width, height, GL_RGBA8);
  glUseProgram(program);
  glUniform2f(glGetUniformLocation(program, "R"), static_cast<float>(width), static_cast<float>(height));
  std::vector<double> seconds;
  for (int i = 0; i < 4; ++i) {
    glFinish();
    auto start = std::chrono::steady_clock::now();
    glRectf(-1.0f, -1.0f, 1.0f, 1.0f);
    glFinish();
    if (i > 0) seconds.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  std::sort(seconds.begin(), seconds.end());
  return seconds[1];
}

std::string firstLine(const std::string& path, const std::string& key) {
  std::ifstream f(path);
  for (std::string line; std::getline(f, line);)
    if (line.rfind(key, 0) == 0) return line.substr(line.find(':') + 2);
  return "unknown";
}

// What the report is of, and how long it takes.
struct Settings {
  int runs = 3;
  bool quick = false;
  unsigned cores = 1;
};

void reportMachine(const Settings& settings) {
  std::string renderer, version;
  {
    hollow::HeadlessGl gl;
    renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
  }
  std::printf("# hollow-bench\n\n");
  std::printf("- CPU: %s, %u cores\n- GL: %s, %s\n", firstLine("/proc/cpuinfo", "model name").c_str(), settings.cores,
              renderer.c_str(), version.c_str());
  std::printf("- stored program text: %zu characters\n\n", std::strlen(hollowProgramText));
}

void reportCompile(const Settings& settings) {
  progress("compile and link, cold and warm");
  char exe[4096] = {};
  if (readlink("/proc/self/exe", exe, sizeof exe - 1) < 0) throw std::runtime_error("cannot find hollow-bench itself");
  std::vector<std::string> compile = {exe, "--compile-once"};
  Timing cold = timeRuns(settings.runs, compile, {"MESA_SHADER_CACHE_DISABLE=true"});
  timeRuns(1, compile);  // fills the shader cache
  Timing warm = timeRuns(settings.runs, compile);
  std::printf("## Building the program (whole process: context, compile, link, first pixel)\n\n");
  std::printf("| Shader cache | Time |\n|---|---|\n| off (cold) | %s |\n| warm | %s |\n\n", cold.text().c_str(),
              warm.text().c_str());
}

void reportSizes(const Settings& settings) {
  std::vector<std::string> sizes = {"480x270", "960x540", "1920x1080"};
  if (settings.quick) sizes = {"480x270"};
  TempPicture picture("size.png");
  std::printf("## Render time by size (hollow-still, whole process)\n\n| Size | Time | Peak memory |\n|---|---|---|\n");
  for (const std::string& size : sizes) {
    progress("rendering " + size);
    Timing t = timeRuns(settings.runs, still(HOLLOW_STILL, size, picture.path));
    std::printf("| %s | %s | %.1f MB |\n", size.c_str(), t.text().c_str(), t.peakKilobytes / 1024.0);
    std::fflush(stdout);
  }
}

void reportThreads(const Settings& settings) {
  const std::string threadSize = "480x270";
  TempPicture picture("threads.png");
  std::printf("\n## Render time by llvmpipe thread count (%s)\n\n| LP_NUM_THREADS | Time |\n|---|---|\n",
              threadSize.c_str());
  std::vector<unsigned> threadCounts = {1, 2, 4, settings.cores};
  threadCounts.erase(std::unique(threadCounts.begin(), threadCounts.end()), threadCounts.end());
  for (unsigned threads : threadCounts) {
    if (threads > settings.cores) continue;
    progress("rendering " + threadSize + " on " + std::to_string(threads) + " threads");
    Timing t = timeRuns(settings.runs, still(HOLLOW_STILL, threadSize, picture.path),
                        {"LP_NUM_THREADS=" + std::to_string(threads)});
    std::printf("| %u | %s |\n", threads, t.text().c_str());
    std::fflush(stdout);
  }
}

void reportFastPaths(const Settings& settings) {
  std::printf("\n## Submission and fast paths (whole process; pixels compared)\n\n");
  std::printf("| Size | Literal, 64 flushed tiles | Literal, bands | Fast paths, bands | Speed-up, all | "
              "Same pixels |\n|---|---|---|---|---|---|\n");
  std::vector<std::string> compareSizes = {"480x270", "1920x1080"};
  if (settings.quick) compareSizes = {"480x270"};
  TempPicture tilesPicture("tiles.png"), literalPicture("literal.png"), fastPicture("fast.png");
  for (const std::string& size : compareSizes) {
    progress("comparing the literal program and the fast paths at " + size);
    Timing tiles = timeRuns(settings.runs, still(HOLLOW_STILL_LITERAL, size, tilesPicture.path, true));
    Timing literal = timeRuns(settings.runs, still(HOLLOW_STILL_LITERAL, size, literalPicture.path));
    Timing fast = timeRuns(settings.runs, still(HOLLOW_STILL, size, fastPicture.path));
    bool same = fileBytes(tilesPicture.path) == fileBytes(fastPicture.path) &&
                fileBytes(literalPicture.path) == fileBytes(fastPicture.path);
    std::printf("| %s | %s | %s | %s | %.1fx | %s |\n", size.c_str(), tiles.text().c_str(), literal.text().c_str(),
                fast.text().c_str(), tiles.median() / fast.median(), same ? "yes" : "NO");
    std::fflush(stdout);
  }
}

void reportSceneEvaluations() {
  progress("counting scene evaluations at 480x270");
  Work work = countWork(480, 270);
  std::printf("\n## Scene evaluations a pixel (instrumented program, 480x270)\n\n");
  std::printf("| Mean | Maximum | Primary march | Normal and occlusion | Seven shadow marches | Marches using all "
              "256 steps |\n|---|---|---|---|---|---|\n");
  std::printf("| %.0f | %.0f | %.1f %% | %.1f %% | %.1f %% | %.2f %% |\n", work.meanCalls, work.maxCalls,
              100 * work.march, 100 * work.probe, 100 * work.shadows, 100 * work.fullMarches);
}

void reportParts(const Settings& settings) {
  const int partWidth = 960, partHeight = 540;
  progress("timing the parts of one scene evaluation at 960x540");
  double empty = drawSeconds("", partWidth, partHeight);
  double whole = drawSeconds("Slots scene; slots.d[SLOT_GROUND] = sceneDistance(p, scene)", partWidth, partHeight) - empty;
  double evaluations = 64.0 * partWidth * partHeight;
  std::printf("\n## One scene evaluation by part (%dx%d, 64 evaluations a pixel, draw time less the empty walk)\n\n",
              partWidth, partHeight);
  std::printf("| Part | Core time an evaluation | Share of a whole evaluation |\n|---|---|---|\n");
  std::printf("| whole scene | %.0f ns | 100 %% |\n", 1e9 * whole * settings.cores / evaluations);
  for (const Part& part : kParts) {
    double t = drawSeconds(part.call, partWidth, partHeight) - empty;
    std::printf("| %s | %.0f ns | %.0f %% |\n", part.name, 1e9 * t * settings.cores / evaluations, 100 * t / whole);
    std::fflush(stdout);
  }
}

}  // namespace

int main(int argc, char** argv) {
  Settings settings;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "--compile-once") return compileOnce();
    if (arg == "--help" || arg == "-h") {
      std::fputs(kUsage, stdout);
      return 0;
    }
    if (arg == "--quick") {
      settings.quick = true;
      settings.runs = 1;
    } else if (arg == "--runs" && i + 1 < argc && std::atoi(argv[i + 1]) > 0) {
      settings.runs = std::atoi(argv[++i]);
    } else {
      std::fprintf(stderr, "hollow-bench: unknown or incomplete argument '%s'\nTry 'hollow-bench --help'.\n", argv[i]);
      return 2;
    }
  }
  settings.cores = std::max(1u, std::thread::hardware_concurrency());
  try {
    reportMachine(settings);
    reportCompile(settings);
    reportSizes(settings);
    reportThreads(settings);
    reportFastPaths(settings);
    reportSceneEvaluations();
    reportParts(settings);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "hollow-bench: %s\n", e.what());
    return 1;
  }
  return 0;
}
