#include "errors.h"

#include <cstdio>
#include <cstdlib>
#include <new>

#include "command_messages.h"
#include "message.h"

namespace hollow::command {

void exitWithUsageError(const char* program, const std::string& message) {
  std::fprintf(stderr, "%s: %s\n%s\n", program, message.c_str(), fill(kTryHelp, {program}).c_str());
  std::exit(kExitUsage);
}

int runCommand(const char* program, const std::function<void()>& work) {
  try {
    work();
  } catch (const UsageError& e) {
    exitWithUsageError(program, e.what());
  } catch (const std::bad_alloc&) {
    std::fprintf(stderr, "%s: %s\n", program, kOutOfMemory.text);
    return kExitFailure;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s: %s\n", program, e.what());
    return kExitFailure;
  }
  return kExitDone;
}

}  // namespace hollow::command
