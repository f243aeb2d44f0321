// What a signal that ends the command does first: remove the one live
// temporary file, if there is one, then end the process as the signal would
// have. The output file tells it which file that is ("this temporary now",
// "none now"); it knows nothing else about files.
#pragma once

namespace hollow::command {

// Starts the policy. Signals sent from outside (INT, TERM, HUP, QUIT, USR1,
// ALRM, ... and the real-time ones) are taken away from every thread made
// after this call (the GL driver's among them) and given to one thread of
// their own; a fault (SEGV, BUS, ABRT, ...) removes the temporary in a
// handler. PIPE and XFSZ raised by a failed write stay with the writing
// thread, blocked, so that the write fails (EPIPE, EFBIG) and says why like
// any other. A signal ignored at start stays ignored. Call first thing in
// main, before any other thread exists (setUp does). Throws std::bad_alloc
// where the thread cannot be had.
void removeTemporaryOnEnding();

// A change of the live temporary: while one is held, a signal sent from
// outside waits, so that no file is made, renamed or removed unseen. Make
// the temporary, or rename or remove it, while holding one, and say what is
// live once that is done.
class TemporaryChange {
 public:
  TemporaryChange();
  ~TemporaryChange();
  TemporaryChange(const TemporaryChange&) = delete;
  TemporaryChange& operator=(const TemporaryChange&) = delete;

  // This temporary now: the file an ending signal removes. `path` must stay
  // as it is until none() is said.
  void now(const char* path);
  // None now: the temporary was renamed into place or removed.
  void none();
};

// Removes the live temporary as the process is about to end otherwise than
// by returning from main (an uncaught out of memory); async-signal-safe and
// takes no lock.
void removeLiveTemporary();

}  // namespace hollow::command
