// The families of what hollow-stitch says.
#pragma once

#include "message.h"

namespace hollow::stitch {

// The command line: the runs and what each needs, the list of parts.
#define HOLLOW_STITCH_COMMAND_LINE_MESSAGES(X)                                                        \
  X(kNeedsOutput, "--output FILE is needed: where to write the picture")                              \
  X(kNoParts, "no parts given: name the PNG files hollow-still --region wrote")                       \
  X(kOutputEmpty, "--output needs a file name")                                                       \
  X(kTwoRuns, "--check and --verify are two different runs; give one")                                \
  X(kCheckNeedsOutput, "--check needs --output FILE: the path to check")                              \
  X(kCheckTakesNoParts, "--check takes no parts, only --output FILE")                                 \
  X(kVerifyWritesNothing, "--verify writes nothing: give it parts, not --output")                     \
  X(kVerifyNeedsParts, "--verify needs the parts to read")                                            \
  X(kListUnreadable, "cannot read the parts list {}: {}")                                             \
  X(kListEmptyName, "the parts list {} holds an empty name, its name {}: two separators in a row")    \
  X(kListTooLarge, "the parts list {} holds more than {} MB; split the parts into fewer, larger ones")

HOLLOW_STITCH_COMMAND_LINE_MESSAGES(HOLLOW_MESSAGE_FORM)

}  // namespace hollow::stitch
