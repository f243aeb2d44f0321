// The stitcher's message families, each written once as a form with {} for
// each value (see command/message.h): a test matches a kind of failure with
// hollow::test::says rather than a whole sentence.
#pragma once

#include "message.h"

namespace hollow::stitch {

// ---------------------------------------------------------------------------
// The join and its coverage check: parts that do not make one picture. (What
// is wrong with one part alone is picture/picture_messages.h's.)
#define HOLLOW_JOIN_MESSAGES(X)                                                                              \
  X(kOtherPicture, "'{}' is a part of another picture ({}) than '{}' ({})")                                   \
  X(kPictureText, "{} at {} samples, {} bits, by version {}")                                                 \
  X(kNotCoveredOnce, "the parts do not cover the {} picture exactly once (rectangles as X,Y,W,H): {}. Nothing " \
                     "was written")                                                                          \
  X(kMissing, "missing {}")                                                                                  \
  X(kDrawnTwice, "drawn more than once {}")                                                                  \
  X(kAndMore, "{} and {} more")

HOLLOW_JOIN_MESSAGES(HOLLOW_MESSAGE_FORM)

// ---------------------------------------------------------------------------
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
