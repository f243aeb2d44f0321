#include "standard_streams.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "exit_status.h"
#include "version.h"

namespace hollow::command {

void openClosedStandardDescriptors() {
  for (int standard = STDIN_FILENO; standard <= STDERR_FILENO; ++standard) {
    if (fcntl(standard, F_GETFD) != -1 || errno != EBADF) continue;
    // The lowest free descriptor is the closed one: those below it are open.
    if (open("/dev/null", O_RDWR) != standard) _exit(kExitFailure);
  }
}

int writeAnswer(const char* program, const char* text) {
  errno = 0;
  if (std::fputs(text, stdout) >= 0 && std::fflush(stdout) == 0) return kExitDone;
  const int error = errno ? errno : EIO;
  std::fprintf(stderr, "%s: cannot write to standard output: %s\n", program, std::strerror(error));
  return kExitFailure;
}

int writeVersion(const char* program) {
  char text[128];
  std::snprintf(text, sizeof text, "%s %s\n", program, kVersion);
  return writeAnswer(program, text);
}

}  // namespace hollow::command
