// Running another program by its argument vector, never through a shell:
// what it wrote read back (or left on this process's own streams), what it
// was given on its standard input written to it, and how it ended.
#pragma once

#include <string>
#include <vector>

namespace hollow::poster {

// Where the program's standard streams go.
struct Streams {
  bool captureOut = true;              // read back; else this process's stdout
  bool captureErr = true;              // read back; else this process's stderr
  const std::string* input = nullptr;  // written to its stdin; else /dev/null
};

struct Finished {
  int spawnError = 0;  // errno where the program could not be started (ENOENT, EACCES, ...); then nothing ran
  int exitCode = -1;   // its exit status; -1 where a signal ended it
  int signal = 0;      // the signal that ended it
  std::string out, err;

  bool ran() const { return spawnError == 0; }
  bool succeeded() const { return ran() && exitCode == 0; }
  // The first line it wrote on stderr, for a message ("" where none).
  std::string firstErrorLine() const;
  // How it ended, in words: "exit 1", "signal 9 (Killed)", or why it did not start.
  std::string ending() const;
  // What it said where it failed, for a message: its first line on stderr,
  // or how it ended where it wrote none.
  std::string said() const;
};

// Runs argv[0] (looked up on PATH where it holds no '/') with the arguments
// argv[1...], and waits for it. The child starts with no signal blocked
// (this process keeps its ending signals for one thread) and with the
// signals ignored here still ignored, as any program started from a shell.
Finished runProgram(const std::vector<std::string>& argv, const Streams& streams = {});

// Where runProgram finds a program of this name (a name without '/' on
// PATH), or "" where it finds none.
std::string findProgram(const std::string& name);

}  // namespace hollow::poster
