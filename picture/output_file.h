// Where the picture goes. The path is checked before anything is drawn; the
// bytes go to a temporary file beside the target, made only once the first
// pixels are ready and renamed over the target only when the picture is
// complete, so the file at the path is never touched before then and never
// left half-written. A device or a FIFO is written in place; a symbolic link
// is followed and its target replaced.
#pragma once

#include <cstdio>
#include <string>

namespace hollow::picture {

// Takes SIGINT, SIGTERM and SIGHUP away from every thread made after it (the
// GL driver's among them) and gives them to one thread of its own, which
// removes the temporary file, if there is one, before the signal ends the
// process as it would have. Call first thing in main, before any other thread
// exists.
void removeTemporaryOnTermination();

class OutputFile {
 public:
  // Checks that a picture can be written at `path`; throws UsageError naming
  // what stands in the way (a folder, a missing folder, a read-only file, ...).
  explicit OutputFile(const std::string& path);
  // Removes the temporary file unless the picture was committed.
  ~OutputFile();
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  // The stream to write the picture to: a new temporary file in the target's
  // folder, or the device or FIFO itself. Throws Failure.
  FILE* open();

  // Flushes and closes the stream and puts the picture in place; throws
  // Failure with the system's reason, after which nothing is left behind.
  void commit();

  // Throws Failure naming the path and the system's reason for errno.
  [[noreturn]] void fail(int error) const;

  const std::string& path() const { return path_; }

 private:
  std::string path_;    // as the user gave it, for messages
  std::string target_;  // the file that will hold the picture, links followed
  bool inPlace_ = false;
  int mode_ = 0;        // permissions of the replaced file or a new one
  FILE* stream_ = nullptr;
  std::string temporary_;
  bool committed_ = false;
};

}  // namespace hollow::picture
