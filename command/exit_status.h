// The exit status every command ends with.
#pragma once

namespace hollow::command {

enum ExitCode { kExitDone = 0, kExitFailure = 1, kExitUsage = 2 };

}  // namespace hollow::command
