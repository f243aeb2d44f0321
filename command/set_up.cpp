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

// What an exception needs besides itself, and more: where not even this can
// be had, the exception being thrown could not be made.
constexpr size_t kExceptionProbe = 1024;

// Whether the end is for want of memory: a bad_alloc nobody caught, or none at
// all where the C++ library could not make the exception it was to throw (it
// then ends the process without one) and a small allocation fails now too.
bool outOfMemory() {
  if (std::exception_ptr uncaught = std::current_exception()) {
    try {
      std::rethrow_exception(uncaught);
    } catch (const std::bad_alloc&) {
      return true;
    } catch (...) {
      return false;
    }
  }
  void* volatile probe = std::malloc(kExceptionProbe);
  std::free(probe);
  return probe == nullptr;
}

// Memory ran out where nothing handles it (outside runCommand, in another
// thread, in a destructor, in the making of an exception): there is none to
// unwind with, so the line is written from what is at hand and the process
// ends at once, its temporary removed. Anything else uncaught ends as it
// would have (an abort, whose handler removes the temporary).
[[noreturn]] void endUncaught() {
  if (outOfMemory()) {
    removeLiveTemporary();
    say(commandName);
    say(": ");
    say(kOutOfMemory.text);
    say("\n");
    _exit(kExitFailure);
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
