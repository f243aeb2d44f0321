// Progress on stderr. On a terminal, one line redrawn in place; in a log (a
// file, a pipe, CI), plain lines at a modest rate and no carriage returns.
// The share done is shown only once it is known: a picture drawn as one
// submission shows its elapsed time until it is finished.
#pragma once

#include <chrono>
#include <string>

namespace hollow::picture {

class Progress {
 public:
  // `program` starts every line; `what` names the picture ("3840x2160, 4x4
  // samples"); `total` is its number of samples.
  Progress(std::string program, std::string what, long long total);

  // Where the picture is drawn ("llvmpipe (LLVM 15.0.6, 256 bits), EGL device
  // 0"): a line of its own in a log, and named in the last line.
  void drawingOn(const std::string& renderer);
  // While a piece is drawn: the time moves, the share does not.
  void waiting();
  // A piece is finished; a band is complete when `bandDone`.
  void finished(long long samples, bool bandDone);
  // The last line: the picture is in place.
  void wrote(const std::string& path);

  double seconds() const;

 private:
  void show(bool always);
  std::string program_, what_, renderer_;
  long long total_, done_ = 0;
  bool terminal_;
  std::chrono::steady_clock::time_point start_, lastShown_;
  bool shownOnce_ = false;
};

// "12.5 s", "3:05", "1:02:07".
std::string formatDuration(double seconds);

}  // namespace hollow::picture
