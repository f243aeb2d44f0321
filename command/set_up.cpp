#include "set_up.h"

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <exception>
#include <new>

#include "command_messages.h"
#include "ending_signals.h"
#include "exit_status.h"
#include "standard_streams.h"

namespace hollow::command {

namespace {

const char* commandName = "";
std::terminate_handler earlierEnd = nullptr;

void say(const char* text) {
  if (write(STDERR_FILENO, text, std::strlen(text)) < 0) {
    // Nowhere else to say it.
  }
}

// Memory ran out where nothing handles it (outside runCommand, in another
// thread, in a destructor): there is no memory to unwind with, so the line is
// written from what is at hand and the process ends at once. Anything else
// uncaught ends as it would have (an abort, whose handler removes the
// temporary).
[[noreturn]] void endUncaught() {
  if (std::exception_ptr uncaught = std::current_exception()) {
    try {
      std::rethrow_exception(uncaught);
    } catch (const std::bad_alloc&) {
      removeLiveTemporary();
      say(commandName);
      say(": ");
      say(kOutOfMemory.text);
      say("\n");
      _exit(kExitFailure);
    } catch (...) {
    }
  }
  earlierEnd();
  std::abort();
}

}  // namespace

void setUp(const char* program) {
  openClosedStandardDescriptors();
  commandName = program;
  earlierEnd = std::set_terminate(endUncaught);
  // Where its thread cannot be had, the bad_alloc ends the command as above.
  removeTemporaryOnEnding();
}

}  // namespace hollow::command
