#include "progress.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "setting.h"

namespace hollow::command {

namespace {

// How often a line may change: a terminal redraws often; a log gets a line
// when work is finished at most every kLogShortest seconds, and one at least
// every kLogLongest while drawing goes on. HOLLOW_PROGRESS_SECONDS sets the
// longest (the shortest stays a fifth of it), so that a test's small picture
// shows several lines.
constexpr double kTerminalInterval = 0.25;
constexpr double kLogLongest = 10.0;
constexpr double kLogShortestShare = 0.2;

double since(std::chrono::steady_clock::time_point t) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count();
}

constexpr command::Setting kLogLongestSetting{"HOLLOW_PROGRESS_SECONDS", "a number of seconds", 0.01, 3600, true};

}  // namespace

double logLongest() { return command::settingValue(kLogLongestSetting).value_or(kLogLongest); }

std::string formatDuration(double seconds) {
  char text[32];
  if (seconds < 60.0) {
    std::snprintf(text, sizeof text, "%.1f s", seconds);
  } else {
    long whole = static_cast<long>(seconds + 0.5);
    if (whole < 3600) std::snprintf(text, sizeof text, "%ld:%02ld", whole / 60, whole % 60);
    else std::snprintf(text, sizeof text, "%ld:%02ld:%02ld", whole / 3600, whole / 60 % 60, whole % 60);
  }
  return text;
}

Progress::Progress(std::string program, std::string what, long long total, double totalCost)
    : program_(std::move(program)),
      what_(std::move(what)),
      total_(total),
      totalCost_(totalCost),
      terminal_(isatty(STDERR_FILENO)),
      logShortest_(kLogShortestShare * logLongest()),
      logLongest_(logLongest()),
      start_(std::chrono::steady_clock::now()),
      lastShown_(start_),
      lastFinished_(start_) {}

double Progress::seconds() const { return since(start_); }

void Progress::drawingOn(const std::string& renderer) {
  renderer_ = renderer;
  if (!terminal_) std::fprintf(stderr, "%s: renderer %s\n", program_.c_str(), renderer_.c_str());
}

void Progress::waiting() {
  double quiet = since(lastShown_);
  if (terminal_ ? quiet >= kTerminalInterval : quiet >= logLongest_) show(true);
}

void Progress::finished(long long samples, double cost, bool bandDone) {
  done_ += samples;
  costDone_ += cost;
  lastFinished_ = std::chrono::steady_clock::now();
  bool last = done_ == total_;
  if (terminal_) show(last || since(lastShown_) >= kTerminalInterval);
  else if (!last) show(since(lastShown_) >= logShortest_ || (!shownOnce_ && bandDone));
}

void Progress::show(bool now) {
  if (!now) return;
  double elapsed = seconds();
  std::string line = program_ + ": " + what_ + ": ";
  if (done_ == 0) {
    line += "drawing, " + formatDuration(elapsed) + " elapsed";
  } else {
    char share[16];
    std::snprintf(share, sizeof share, "%d%%", static_cast<int>(100 * done_ / total_));
    line += std::string(share) + " done, " + formatDuration(elapsed) + " elapsed";
    // The work done so far sets the rate; the time since it was done counts
    // against the rest.
    const double doneShare = totalCost_ > 0 ? costDone_ / totalCost_ : static_cast<double>(done_) / total_;
    const double atLastDone = elapsed - since(lastFinished_);
    const double left = std::max(0.0, atLastDone * (1 - doneShare) / doneShare - since(lastFinished_));
    if (done_ < total_) line += ", about " + formatDuration(left) + " left";
  }
  if (terminal_) std::fprintf(stderr, "\r%s\033[K", line.c_str());
  else std::fprintf(stderr, "%s\n", line.c_str());
  std::fflush(stderr);
  lastShown_ = std::chrono::steady_clock::now();
  shownOnce_ = true;
}

void Progress::wrote(const std::string& path) {
  if (terminal_ && shownOnce_) std::fputs("\r\033[K", stderr);
  std::fprintf(stderr, "%s: wrote %s (%s) in %s%s\n", program_.c_str(), path.c_str(), what_.c_str(),
               formatDuration(seconds()).c_str(), renderer_.empty() ? "" : (" on " + renderer_).c_str());
}

}  // namespace hollow::command
