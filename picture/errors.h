// A command's two kinds of failure: a request that cannot be met (exit 2,
// found before anything is drawn or written) and a failure while doing it
// (exit 1).
#pragma once

#include <functional>
#include <stdexcept>
#include <string>

#include "exit_status.h"

namespace hollow::picture {

struct UsageError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

struct Failure : std::runtime_error {
  using std::runtime_error::runtime_error;
};

using command::kExitDone;
using command::kExitFailure;
using command::kExitUsage;

// Prints "PROGRAM: message" and the hint to --help on stderr, exits 2.
[[noreturn]] void exitWithUsageError(const char* program, const std::string& message);

// Runs a command's work and turns how it ended into its exit status: done,
// a UsageError (exits as exitWithUsageError does) or any other exception
// ("PROGRAM: message", 1).
int runCommand(const char* program, const std::function<void()>& work);

}  // namespace hollow::picture
