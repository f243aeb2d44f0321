#include "watcher.h"

#include <sys/stat.h>
#include <time.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>

#include "errors.h"
#include "job_states.h"
#include "poster_messages.h"
#include "poster_options.h"
#include "read_text.h"
#include "slurm.h"

namespace hollow::poster {

using command::fill;

namespace {

constexpr char kPollSetting[] = "HOLLOW_POLL_SECONDS";
constexpr double kShortestPause = 0.01, kLongestPause = 3600;
// Each pause is half as long again as the one before, up to the longest.
constexpr double kPauseGrowth = 1.5;

void pauseFor(double seconds) {
  timespec left{static_cast<time_t>(seconds), static_cast<long>((seconds - static_cast<time_t>(seconds)) * 1e9)};
  while (nanosleep(&left, &left) != 0 && errno == EINTR) {
  }
}

bool exists(const std::string& path) {
  struct stat s;
  return lstat(path.c_str(), &s) == 0;
}

std::string lowered(const std::string& text) {
  std::string low = text;
  std::transform(low.begin(), low.end(), low.begin(), [](unsigned char c) { return std::tolower(c); });
  return low;
}

// What the watcher knows of the stitch job after one question.
struct Reading {
  std::string says;  // as the standing line puts it
  bool ended = false;
  std::string state;  // the state it ended in; "" where the controller forgot it
};

Reading read(const std::string& job) {
  const JobAnswer answer = askJob(job);
  switch (answer.kind) {
    case JobAnswer::Kind::kNoAnswer:
      return {fill(kControllerSilent, {answer.said}), false, ""};
    case JobAnswer::Kind::kGone:
      // Ended so long ago that the controller forgot it: the folder tells.
      return {kForgotten.text, true, ""};
    case JobAnswer::Kind::kKnown:
      break;
  }
  const std::string& state = answer.states.front();
  const JobState* documented = documentedState(state);
  // A word Slurm does not document: said as it is, and asked again.
  if (!documented) return {lowered(state), false, state};
  if (documented->kind == StateKind::kHeld || (documented->kind == StateKind::kWaiting && heldReason(answer.reason)))
    return {fill(kHeld, {heldReason(answer.reason) ? answer.reason : state, job}), false, state};
  return {documented->said, documented->kind == StateKind::kEnded, state};
}

}  // namespace

Pauses pollPauses() {
  const char* text = std::getenv(kPollSetting);
  if (!text || !*text) return {};
  const std::vector<std::string> words = split(text, ' ');
  auto seconds = [&](const std::string& word) {
    return command::isPlainDecimal(word, true) ? std::strtod(word.c_str(), nullptr) : -1.0;
  };
  const double first = words.size() == 2 ? seconds(words[0]) : -1, longest = words.size() == 2 ? seconds(words[1]) : -1;
  if (first < kShortestPause || first > kLongestPause || longest < kShortestPause || longest > kLongestPause) {
    char low[16], high[16];
    std::snprintf(low, sizeof low, "%g", kShortestPause);
    std::snprintf(high, sizeof high, "%g", kLongestPause);
    throw command::UsageError(fill(kPollSecondsWrong, {low, high, text}));
  }
  return {first, longest};
}

int waitForPicture(const PosterFolder& folder, int strips, const std::string& stitchJob, const std::string& output,
                   const Pauses& pauses) {
  std::string said;
  Reading reading;
  for (double pause = pauses.first;; pause = std::min(pause * kPauseGrowth, pauses.longest)) {
    reading = read(stitchJob);
    const bool stitched = exists(folder.stitchedMark());
    const int drawn = stitched ? strips : folder.countOf(strips, &PosterFolder::part);
    const std::string now =
        fill(kStanding, {std::to_string(drawn), std::to_string(strips),
                         std::to_string(folder.countOf(strips, &PosterFolder::retriedMark)),
                         std::to_string(folder.countOf(strips, &PosterFolder::failedMark)), reading.says});
    if (now != said) std::fprintf(stderr, "%s\n", now.c_str());
    said = now;
    if (reading.ended) break;
    pauseFor(pause);
  }
  if (exists(folder.stitchedMark()) && exists(output)) return command::kExitDone;
  if (reading.state == "REVOKED") {
    std::fprintf(stderr, "%s: %s\n", kProgram, fill(kStitchRevoked, {output, folder.stitchLog()}).c_str());
    return command::kExitFailure;
  }
  const std::string ending =
      reading.state.empty() ? fill(kStitchForgotten, {stitchJob}) : fill(kPictureNotMade, {reading.state});
  std::fprintf(stderr, "%s: %s\n", kProgram, ending.c_str());
  std::ifstream log(folder.stitchLog(), std::ios::binary);
  if (log && log.peek() != std::char_traits<char>::eof()) std::cerr << log.rdbuf() << std::flush;
  if (reading.state == "SPECIAL_EXIT")
    std::fprintf(stderr, "%s: %s\n", kProgram, fill(kSpecialExitHint, {stitchJob}).c_str());
  return command::kExitFailure;
}

}  // namespace hollow::poster
