// The still's two kinds of failure: a request that cannot be met (exit 2,
// found before anything is drawn or written) and a failure while doing it
// (exit 1).
#pragma once

#include <stdexcept>

namespace hollow::still {

struct UsageError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

struct Failure : std::runtime_error {
  using std::runtime_error::runtime_error;
};

enum ExitCode { kExitDone = 0, kExitFailure = 1, kExitUsage = 2 };

}  // namespace hollow::still
