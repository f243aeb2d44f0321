#include "strip_plan.h"

#include <algorithm>
#include <cstdio>

#include "errors.h"
#include "exit_status.h"
#include "poster_folder.h"
#include "poster_messages.h"
#include "program_run.h"
#include "read_text.h"

namespace hollow::poster {

using command::Failure;
using command::fill;
using command::UsageError;
using picture::Rect;

namespace {

// A cost as the still prints it: a whole number of scene evaluations.
constexpr long long kMostCost = 1LL << 62;

void warn(const std::string& message) { std::fprintf(stderr, "%s: %s\n", kProgram, message.c_str()); }

// The still, run for an answer; a still that cannot be run at all is a Failure.
Finished runStill(const std::string& still, const std::vector<std::string>& arguments) {
  std::vector<std::string> argv{still};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  Finished run = runProgram(argv);
  if (!run.ran()) throw Failure(fill(kCannotRunCommand, {"hollow-still", still, run.ending()}));
  if (run.exitCode == command::kExitUsage) throw UsageError(refusalOf(run.firstErrorLine(), "hollow-still"));
  return run;
}

std::vector<CostedStrip> equalWidths(const Picture& picture, int count) {
  std::vector<CostedStrip> strips;
  for (long k = 0; k < count; ++k) {
    const int left = static_cast<int>(k * picture.width / count),
              right = static_cast<int>((k + 1) * picture.width / count);
    strips.push_back({{left, 0, right - left, picture.height}, 0});
  }
  return strips;
}

}  // namespace

std::string refusalOf(const std::string& said, const std::string& program) {
  const std::string start = program + ": ";
  return said.compare(0, start.size(), start) == 0 ? said.substr(start.size()) : said;
}

int defaultStrips(int nodes, int width, long long arraySize) {
  return static_cast<int>(std::min<long long>({static_cast<long long>(nodes) * kStripsPerNode, width, arraySize}));
}

std::vector<CostedStrip> measuredStrips(const std::string& still, const Picture& picture, int count, bool& measured) {
  const Finished run = runStill(still, {"--size=" + picture.size, "--samples=" + std::to_string(picture.samples),
                                        "--strips=" + std::to_string(count), "--costs"});
  measured = run.exitCode == 0;
  if (!measured) {
    warn(fill(kCannotMeasure, {run.said()}));
    return equalWidths(picture, count);
  }
  // Its answer: "X,0,W,H COST" a line, from the left, exactly `count` of them.
  std::vector<CostedStrip> strips;
  for (const std::string& line : terminated(run.out, '\n')) {
    const size_t space = line.find(' ');
    CostedStrip strip;
    const std::optional<long long> cost =
        space == std::string::npos ? std::nullopt : wholeNumber(line.substr(space + 1), kMostCost);
    if (!cost || !parseStripRegion(line.substr(0, space), strip.region))
      throw Failure(fill(kStillAnswer, {line, std::to_string(count)}));
    strip.cost = static_cast<double>(*cost);
    strips.push_back(strip);
  }
  std::vector<Rect> regions;
  for (const CostedStrip& s : strips) regions.push_back(s.region);
  if (run.out.empty() || run.out.back() != '\n' || static_cast<int>(strips.size()) != count ||
      !stripsFault(regions, picture.width, picture.height).empty())
    throw Failure(fill(kStillAnswer, {run.out.substr(0, run.out.find('\n')), std::to_string(count)}));
  return strips;
}

std::vector<Rect> arrayOrder(std::vector<CostedStrip> strips, Order order) {
  if (order == Order::kDearestFirst)
    std::stable_sort(strips.begin(), strips.end(),
                     [](const CostedStrip& a, const CostedStrip& b) { return a.cost > b.cost; });
  std::vector<Rect> regions;
  for (const CostedStrip& s : strips) regions.push_back(s.region);
  return regions;
}

std::vector<std::string> stripDrawArguments(const Picture& picture, const Rect& region, const std::string& output,
                                            bool gpu) {
  std::vector<std::string> arguments{"--size=" + picture.size, "--samples=" + std::to_string(picture.samples),
                                     "--depth=" + std::to_string(picture.depth),
                                     "--region=" + picture::rectText(region)};
  if (gpu) arguments.push_back("--device=assigned");
  arguments.push_back("--output=" + output);
  return arguments;
}

void checkStripDraw(const std::string& still, const Picture& picture, const std::vector<Rect>& strips,
                    const std::string& folder, bool gpu, bool quiet) {
  const Rect widest =
      *std::max_element(strips.begin(), strips.end(), [](const Rect& a, const Rect& b) { return a.width < b.width; });
  std::vector<std::string> arguments{"--check"};
  const std::vector<std::string> draw = stripDrawArguments(picture, widest, folder + "/part-0.png", gpu);
  arguments.insert(arguments.end(), draw.begin(), draw.end());
  const Finished run = runStill(still, arguments);
  if (run.exitCode != 0 && !quiet)
    warn(fill(kCannotCheckDraw, {run.said()}));
}

}  // namespace hollow::poster
