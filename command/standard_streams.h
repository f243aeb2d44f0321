// A command's standard input, output and error: filled in when the command
// was started without them, and its answers to --help and --version checked
// as they are written.
#pragma once

namespace hollow::command {

// Opens /dev/null on each of descriptors 0, 1 and 2 that is closed, so that
// the first file the command opens cannot take one of them and receive what
// is meant for stderr. Each is opened in the mode contrary to its use (0
// write-only, 1 and 2 read-only), so that a stray read of stdin or write to
// stdout or stderr fails with an error instead of vanishing. Call first
// thing in main, before anything is opened (setUp does); a system without
// /dev/null ends the command with kExitFailure.
void openClosedStandardDescriptors();

// Whether standard descriptor `fd` (0, 1 or 2) was closed when the command
// started, so that what stands there now is only the /dev/null put in its place.
bool closedAtStart(int fd);

// Writes `text`, the whole answer to --help or a listing, on stdout: kExitDone once it is
// out, kExitFailure with the reason on stderr when it cannot be written.
int writeAnswer(const char* program, const char* text);

// The same for --version: "PROGRAM VERSION".
int writeVersion(const char* program);

}  // namespace hollow::command
