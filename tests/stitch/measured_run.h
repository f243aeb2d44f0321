// A command run under a limit on its open files, measured: its exit, its
// stderr, the most memory it held and how long it took.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "still_run.h"

namespace hollow::test {

// Runs `program` in `folder` with at most `openFiles` descriptors (0: as
// inherited), its stderr kept at `errPath` until the run is collected.
inline StillRun measuredRun(const char* program, const std::vector<std::string>& arguments,
                            const std::filesystem::path& folder, const std::filesystem::path& errPath,
                            rlim_t openFiles = 0) {
  return StartedStill(folder, errPath.parent_path(), arguments, errPath.filename().string(), {}, program, openFiles)
      .wait();
}

}  // namespace hollow::test
