// The message families of picture files, each written once. A message is
// printed after "PROGRAM: ". Where a form says "{}" for the output, the value
// is the output as named ('path' in quotes, or standard output).
#pragma once

#include "message.h"

// The output file: where the picture goes, checked before anything is drawn.
#define HOLLOW_OUTPUT_FILE_MESSAGES(X)                                                                              \
  /* the system's reason, for the output as named */                                                              \
  X(kCannotWrite, "cannot write {}: {}")                                                                          \
  X(kEndsInSlash, "--output '{}' ends in a slash, so it names a folder; give a file name, such as '{}'")          \
  X(kIsAFolder, "--output '{}' is a folder; give a file name inside it, such as '{}'")                           \
  X(kCannotFollowLink, "cannot follow the link '{}': {}")                                                         \
  X(kOthersLinkInStickyFolder,                                                                                     \
    "cannot write {}: the link '{}' belongs to another user and the folder '{}' is sticky and open to all, "       \
    "where such links are not followed; give the path it leads to")                                                \
  X(kNoSuchFolder, "cannot write {}: the folder '{}' does not exist")                                            \
  X(kNotAFolder, "cannot write {}: '{}' is not a folder")                                                         \
  X(kNeitherFileNorDevice, "cannot write {}: it is neither a file, a device nor a FIFO")                          \
  /* the read-only rule: a mode that grants write permission to nobody, for root too */                         \
  X(kReadOnlyFile, "{} is read-only; make it writable or choose another --output")                                \
  X(kReadOnlyFolder, "cannot write {}: the folder '{}' is read-only; make it writable or choose another --output") \
  X(kCannotMakeFiles, "cannot write {}: cannot make files in the folder '{}': {}")                                \
  /* what the final rename needs besides permission (chattr, the sticky bit) */                                    \
  X(kFolderKeepsItsFiles,                                                                                          \
    "cannot write {}: the folder '{}' is {}, so no file in it can be replaced; choose another --output")           \
  X(kFileCannotBeReplaced, "cannot write {}: it is {}, so it cannot be replaced; choose another --output")        \
  X(kOthersFileInStickyFolder,                                                                                     \
    "cannot write {}: it belongs to another user and the folder '{}' is sticky, so only its owner may replace "    \
    "it; choose another --output")                                                                                 \
  X(kTrialLeftBehind, "cannot write {}: the trial file '{}' cannot be removed from its folder: {}")              \
  /* the process's own descriptors */                                                                              \
  X(kDescriptorNotOpen, "cannot write {}: descriptor {} is not open")                                             \
  X(kDescriptorClosedAtStart,                                                                                      \
    "cannot write {}: descriptor {} was closed when the command started, and only /dev/null stands in its "       \
    "place; open it (>FILE) or give --output FILE")                                                                \
  X(kDescriptorReadOnly, "cannot write {}: descriptor {} is open for reading only")                              \
  X(kDescriptorIsATerminal,                                                                                        \
    "{} is a terminal, where a PNG helps nobody; redirect it to a file or a program, or give --output FILE")      \
  X(kDescriptorIsStderr,                                                                                           \
    "{} is where stderr goes too, whose progress lines would be mixed into the picture; send stderr elsewhere "   \
    "(2>FILE)")

namespace hollow::picture {
HOLLOW_OUTPUT_FILE_MESSAGES(HOLLOW_MESSAGE_FORM)
}  // namespace hollow::picture
