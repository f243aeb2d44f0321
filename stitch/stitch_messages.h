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

}  // namespace hollow::stitch
