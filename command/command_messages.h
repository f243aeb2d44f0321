// The message families of what every command shares, each written once. A
// message is printed after "PROGRAM: ".
#pragma once

#include "message.h"

#define HOLLOW_COMMAND_MESSAGES(X)                                                                         \
  /* the hint after a refused command line, on a line of its own */                                        \
  X(kTryHelp, "Try '{} --help'.")                                                                          \
  /* an answer (--help, --version, a listing) that does not reach standard output */                      \
  X(kCannotWriteAnswer, "cannot write to standard output: {}")                                             \
  /* memory the work needs was refused (ulimit -v, a cgroup's limit, a full machine) */                   \
  X(kOutOfMemory, "out of memory")

namespace hollow::command {
HOLLOW_COMMAND_MESSAGES(HOLLOW_MESSAGE_FORM)
}  // namespace hollow::command
