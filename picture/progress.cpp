#include "progress.h"

#include <unistd.h>

#include <cstdio>

namespace hollow::picture {

namespace {

// How often a line may change: a terminal redraws often, a log gets a line
// per finished band at most this often, or one to say that drawing goes on.
constexpr double kTerminalInterval = 0.25;
constexpr double kLogBandInterval = 2.0;
constexpr double kLogQuietInterval = 30.0;

double since(std::chrono::steady_clock::time_point t) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count();
}

}  // namespace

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

Progress::Progress(std::string program, std::string what, long long total)
    : program_(std::move(program)),
      what_(std::move(what)),
      total_(total),
      terminal_(isatty(STDERR_FILENO)),
      start_(std::chrono::steady_clock::now()),
      lastShown_(start_) {}

double Progress::seconds() const { return since(start_); }

void Progress::drawingOn(const std::string& renderer) {
  renderer_ = renderer;
  if (!terminal_) std::fprintf(stderr, "%s: renderer %s\n", program_.c_str(), renderer_.c_str());
}

void Progress::waiting() {
  double quiet = since(lastShown_);
  if (terminal_ ? quiet >= kTerminalInterval : quiet >= kLogQuietInterval) show(true);
}

void Progress::finished(long long samples, bool bandDone) {
  done_ += samples;
  bool last = done_ == total_;
  if (terminal_) show(last || since(lastShown_) >= kTerminalInterval);
  else if (bandDone && !last) show(!shownOnce_ || since(lastShown_) >= kLogBandInterval);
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
    if (done_ < total_) line += ", about " + formatDuration(elapsed * (total_ - done_) / done_) + " left";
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

}  // namespace hollow::picture
