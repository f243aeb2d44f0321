// A command run under a limit on its open files, measured: its exit, its
// stderr, the most memory it held (ru_maxrss of the child alone) and how long
// it took.
#pragma once

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "still_run.h"

namespace hollow::test {

struct MeasuredRun {
  int exitCode = -1;  // -1 when a signal ended it
  std::string err;
  long maxResidentKb = 0;
  double seconds = 0;
};

// Runs `program` in `folder` with at most `openFiles` descriptors (0: as
// inherited), stdout to /dev/null and stderr kept in `errPath`.
inline MeasuredRun measuredRun(const char* program, const std::vector<std::string>& arguments,
                               const std::filesystem::path& folder, const std::filesystem::path& errPath,
                               rlim_t openFiles = 0) {
  const auto start = std::chrono::steady_clock::now();
  const pid_t pid = fork();
  if (pid == 0) {
    const int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int null = open("/dev/null", O_WRONLY);
    if (chdir(folder.c_str()) != 0 || err < 0 || null < 0 || dup2(null, 1) < 0 || dup2(err, 2) < 0) _exit(126);
    close(err);
    close(null);
    const rlimit limit{openFiles, openFiles};
    if (openFiles && setrlimit(RLIMIT_NOFILE, &limit) != 0) _exit(126);
    std::vector<char*> argv{const_cast<char*>(program)};
    for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(program, argv.data());
    _exit(127);
  }
  int status = 0;
  rusage usage{};
  wait4(pid, &status, 0, &usage);
  MeasuredRun run;
  run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  if (WIFEXITED(status)) run.exitCode = WEXITSTATUS(status);
  run.maxResidentKb = usage.ru_maxrss;
  run.err = slurp(errPath);
  return run;
}

}  // namespace hollow::test
