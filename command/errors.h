// A command's two kinds of failure: a request that cannot be met (exit 2,
// found before anything is drawn or written) and a failure while doing it
// (exit 1); and how the end of a command's work becomes its exit status.
#pragma once

#include <functional>
#include <stdexcept>
#include <string>

#include "exit_status.h"

namespace hollow::command {

struct UsageError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

struct Failure : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Prints "PROGRAM: message" and the hint to --help on stderr, exits 2.
[[noreturn]] void exitWithUsageError(const char* program, const std::string& message);

// Runs a command's work and turns how it ended into its exit status: done,
// a UsageError (exits as exitWithUsageError does), memory that could not be
// had ("PROGRAM: out of memory", 1) or any other exception ("PROGRAM:
// message", 1). The work's objects are gone by then, so an output file has
// removed its temporary.
int runCommand(const char* program, const std::function<void()>& work);

}  // namespace hollow::command
