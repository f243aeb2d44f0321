#include "standard_streams.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "command_messages.h"
#include "exit_status.h"
#include "version.h"

namespace hollow::command {

namespace {

// The mode each standard descriptor is filled in with: the contrary of its use.
constexpr int kContraryMode[] = {O_WRONLY, O_RDONLY, O_RDONLY};

bool closedWhenStarted[3] = {false, false, false};

}  // namespace

void openClosedStandardDescriptors() {
  for (int standard = STDIN_FILENO; standard <= STDERR_FILENO; ++standard) {
    if (fcntl(standard, F_GETFD) != -1 || errno != EBADF) continue;
    // The lowest free descriptor is the closed one: those below it are open.
    if (open("/dev/null", kContraryMode[standard]) != standard) _exit(kExitFailure);
    closedWhenStarted[standard] = true;
  }
}

bool closedAtStart(int fd) { return fd >= STDIN_FILENO && fd <= STDERR_FILENO && closedWhenStarted[fd]; }

int writeAnswer(const char* program, const char* text) {
  errno = 0;
  if (std::fputs(text, stdout) >= 0 && std::fflush(stdout) == 0) return kExitDone;
  const int error = errno ? errno : EIO;
  std::fprintf(stderr, "%s: %s\n", program, fill(kCannotWriteAnswer, {std::strerror(error)}).c_str());
  return kExitFailure;
}

int writeVersion(const char* program) {
  char text[128];
  std::snprintf(text, sizeof text, "%s %s\n", program, kVersion);
  return writeAnswer(program, text);
}

}  // namespace hollow::command
