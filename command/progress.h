// Progress on stderr. On a terminal, one line redrawn in place; in a log (a
// file, a pipe, CI), plain lines no more often than every 2 s and no further
// apart than 10 s while the work goes on, without carriage returns. The share
// done is shown only once it is known: a picture drawn as one submission shows
// its elapsed time until it is finished. The time left is estimated from the
// cost of what is done and what is left, where the work's cost is known (the
// picture's measured cost), else from the samples.
#pragma once

#include <chrono>
#include <string>

namespace hollow::command {

class Progress {
 public:
  // `program` starts every line; `what` names the picture ("3840x2160, 4x4
  // samples"); `total` is its number of samples, `totalCost` their cost in any
  // unit (0: unknown, the samples stand for it).
  Progress(std::string program, std::string what, long long total, double totalCost = 0);

  // Where the picture is drawn ("llvmpipe (LLVM 15.0.6, 256 bits), EGL device
  // 0"): a line of its own in a log, and named in the last line.
  void drawingOn(const std::string& renderer);
  // While a piece is drawn: the time moves, the share does not.
  void waiting();
  // Samples are finished, of the given cost (ignored while the total cost is
  // unknown); a band is complete when `bandDone`.
  void finished(long long samples, double cost, bool bandDone);
  void finished(long long samples, bool bandDone) { finished(samples, 0, bandDone); }
  // The last line: the picture is in place.
  void wrote(const std::string& path);

  double seconds() const;

 private:
  void show(bool always);
  std::string program_, what_, renderer_;
  long long total_, done_ = 0;
  double totalCost_, costDone_ = 0;
  bool terminal_;
  double logShortest_, logLongest_;  // seconds between lines in a log
  std::chrono::steady_clock::time_point start_, lastShown_, lastFinished_;
  bool shownOnce_ = false;
};

// The longest quiet between lines in a log: HOLLOW_PROGRESS_SECONDS where it
// is set (0.01 to 3600), else 10 s. Throws command::UsageError for any
// other value, so that a command can refuse it before it starts its work.
double logLongest();

// "12.5 s", "3:05", "1:02:07".
std::string formatDuration(double seconds);

}  // namespace hollow::command
