// hollow-picture-cost: the picture's cost as the still measures it, for the
// benchmark's heat map: each pixel's scene evaluations at the full size (the
// counting form drawn one cell a pixel). The strips' costs are the still's
// own (hollow-still --strips N --costs).
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <string>
#include <vector>

#include "cost_measure.h"
#include "headless_gl.h"

namespace {

using hollow::still::CostGrid;

const char* const kUsage =
    "usage: hollow-picture-cost [--size WxH] --map FILE\n"
    "The picture's cost, measured by the counting form of the program.\n"
    "  --size WxH    the picture's size in pixels (default 1920x1080)\n"
    "  --map FILE    write each pixel's scene evaluations to FILE as 32-bit\n"
    "                floats in this machine's byte order, W a row, rows from the\n"
    "                bottom; print their mean and maximum on stdout\n"
    "A strip's cost is hollow-still's own: hollow-still --strips N --costs.\n";

constexpr char kProgram[] = "hollow-picture-cost";

int usageError(const std::string& what) {
  std::fprintf(stderr, "%s: %s\nTry '%s --help'.\n", kProgram, what.c_str(), kProgram);
  return 2;
}

// Each pixel's scene evaluations: the measure at one cell a pixel holds each
// pixel's evaluations and the shading's share, which is taken off again.
int writeMap(int width, int height, const std::string& path) {
  const CostGrid grid = hollow::still::measureCost(width, height, width, height);
  std::vector<float> evaluations(grid.cells.size());
  double sum = 0, most = 0;
  for (size_t i = 0; i < grid.cells.size(); ++i) {
    evaluations[i] = static_cast<float>(grid.cells[i] - hollow::still::kShadingEvaluations);
    sum += evaluations[i];
    if (evaluations[i] > most) most = evaluations[i];
  }
  FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) {
    std::fprintf(stderr, "%s: cannot write '%s': %s\n", kProgram, path.c_str(), std::strerror(errno));
    return 1;
  }
  const size_t written = std::fwrite(evaluations.data(), sizeof(float), evaluations.size(), file);
  if (std::fclose(file) != 0 || written != evaluations.size()) {
    std::fprintf(stderr, "%s: cannot write '%s'\n", kProgram, path.c_str());
    std::remove(path.c_str());
    return 1;
  }
  std::printf("%.1f %.0f\n", sum / static_cast<double>(evaluations.size()), most);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  int width = 1920, height = 1080;
  std::string map;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    const bool valued = arg == "--size" || arg == "--map";
    if (valued && i + 1 >= argc) return usageError(arg + " needs a value");
    char tail = 0;
    if (arg == "--help") {
      std::fputs(kUsage, stdout);
      return 0;
    } else if (arg == "--size") {
      if (std::sscanf(argv[++i], "%dx%d%c", &width, &height, &tail) != 2 || width < 1 || height < 1 ||
          width > 16384 || height > 16384)
        return usageError("--size must be WxH, each from 1 to 16384, not '" + std::string(argv[i]) + "'");
    } else if (arg == "--map") {
      map = argv[++i];
    } else {
      return usageError("unknown argument '" + arg + "'");
    }
  }
  if (map.empty()) return usageError("--map FILE is needed");
  try {
    hollow::HeadlessGl gl;
    return writeMap(width, height, map);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s: %s\n", kProgram, e.what());
    return 1;
  }
}
