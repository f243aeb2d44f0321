#include "errors.h"

#include <cstdio>
#include <cstdlib>

#include "option_table.h"

namespace hollow::picture {

void exitWithUsageError(const char* program, const std::string& message) {
  std::fprintf(stderr, "%s: %s\nTry '%s --help'.\n", program, message.c_str(), program);
  std::exit(kExitUsage);
}

int runCommand(const char* program, const std::function<void()>& work) {
  try {
    work();
  } catch (const UsageError& e) {
    exitWithUsageError(program, e.what());
  } catch (const command::CommandLineError& e) {
    exitWithUsageError(program, e.what());
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s: %s\n", program, e.what());
    return kExitFailure;
  }
  return kExitDone;
}

}  // namespace hollow::picture
