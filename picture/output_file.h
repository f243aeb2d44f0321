// Where the picture goes. The path is checked before anything is drawn, by
// every rule the final write follows; the bytes go to a temporary file beside
// the target, made only once the first pixels are ready and renamed over the
// target only when the picture is complete, so the file at the path is never
// touched before then and never left half-written. A device or a FIFO is
// written in place; a symbolic link is followed and its target replaced,
// unless it is another user's in a sticky folder open to all (as /tmp). "-",
// and every name of one of the process's own descriptors (/dev/stdout,
// /dev/fd/N, /proc/self/fd/N, /proc/thread-self/fd/N, ..., decided by what
// the name resolves to), is that descriptor, written where it stands and
// never replaced; a terminal is refused, and so is a standard descriptor that
// was closed when the command started.
//
// Read-only, for a target and for the folder a new file goes into alike: a
// mode with no write permission for anyone, which holds even for the
// superuser; otherwise the system decides, by its permission check for a
// file and by a trial file made and removed where the temporary will be for
// a folder. What the rename needs besides is checked too: a folder that is
// append-only or immutable, a target that is, and another user's file in a
// sticky folder are refused. The temporary's name is shortened where the
// target's own name leaves no room for it.
//
// The temporary is the command's live temporary (command/ending_signals.h),
// which a signal that ends the command removes.
#pragma once

#include <cstdio>
#include <string>

namespace hollow::picture {

// "-" as the output path: standard output.
inline constexpr char kStandardOutputPath[] = "-";

class OutputFile {
 public:
  // Checks that a picture can be written at `path`, a trial file made and
  // removed beside a file target; throws command::UsageError naming what
  // stands in the way (a folder, a missing folder, a read-only file, a
  // terminal, ...).
  explicit OutputFile(const std::string& path);
  // Removes the temporary file unless the picture was committed.
  ~OutputFile();
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  // The stream to write the picture to: a new temporary file in the target's
  // folder, or the device, FIFO or descriptor itself. Throws Failure.
  FILE* open();

  // Flushes and closes the stream and puts the picture in place; throws
  // Failure with the system's reason, after which nothing is left behind.
  void commit();

  // Throws Failure naming the path and the system's reason for errno.
  [[noreturn]] void fail(int error) const;

  const std::string& path() const { return path_; }
  // The path, or "standard output" for "-".
  const std::string& name() const { return name_; }

 private:
  // The target is descriptor `fd` of this process; throws UsageError where it
  // cannot take a picture.
  void useDescriptor(int fd);
  // The name mkostemp makes the temporary from, in the target's folder.
  std::string temporaryPattern() const;
  // Makes and removes a file as the temporary will be made; throws UsageError
  // with the system's reason where it cannot be.
  void tryTemporary() const;
  std::string named() const;  // for messages: 'path' or standard output

  std::string path_;    // as the user gave it
  std::string name_;
  std::string target_;  // the file that will hold the picture, links followed
  bool inPlace_ = false;
  int descriptor_ = -1;  // the process's own descriptor that is the target, or -1
  int mode_ = 0;         // permissions of the replaced file or a new one
  FILE* stream_ = nullptr;
  std::string temporary_;
  bool committed_ = false;
};

}  // namespace hollow::picture
