// The families of what a command says about its command line and its
// settings in the environment, whichever command it is.
#pragma once

#include "message.h"

namespace hollow::command {

#define HOLLOW_COMMAND_LINE_MESSAGES(X)                                                 \
  X(kUnknownArgument, "unknown argument '{}'")                                          \
  X(kAmbiguousOption, "'{}' could be {}; give more of the option's name")               \
  X(kNeedsValue, "{} needs {}")                                                         \
  X(kTakesNoValue, "{} takes no value, not '{}'")                                       \
  X(kGivenTwice, "{} is given twice; give it once")                                     \
  X(kSettingWrong, "{} must be {} from {} to {}, not '{}'")

HOLLOW_COMMAND_LINE_MESSAGES(HOLLOW_MESSAGE_FORM)

}  // namespace hollow::command
