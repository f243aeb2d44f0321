// The message families of picture files, each written once as a form with
// {} for each value (see command/message.h): a test matches a kind of
// failure with hollow::test::says rather than a whole sentence. A message is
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

// The parts: a PNG read back as a part of a picture (png_input, its
// datastream, the text chunks, the tag), what it is refused for, and why.

// What every refusal of a part that can be drawn again ends with.
#define HOLLOW_DRAW_AGAIN ". Draw that part again with hollow-still --region."

#define HOLLOW_PART_MESSAGES(X)                                                                                   \
  /* The whole refusals: the part's name first. */                                                                \
  X(kPartNotAFile, "the part '{}' is {}, not a regular file: a part is a PNG file that hollow-still --region wrote") \
  X(kPartUnreadable, "cannot read the part '{}': {}")                                                             \
  X(kPartNotPng, "'{}' is not a PNG, so not a part drawn by hollow-still --region" HOLLOW_DRAW_AGAIN)              \
  X(kNotAPart, "'{}' is not a part drawn by hollow-still --region: {}" HOLLOW_DRAW_AGAIN)                          \
  X(kPartNotAsTagged,                                                                                             \
    "'{}' is not the part its tag says: its size or format differs from region {} at {} bits" HOLLOW_DRAW_AGAIN)  \
  X(kPartDamaged, "the part '{}' is damaged: {}" HOLLOW_DRAW_AGAIN)                                                \
  X(kPartTruncated, "the part '{}' is truncated: the file ends before {}" HOLLOW_DRAW_AGAIN)                       \
  X(kBeforeLastRow, "its last row")                                                                               \
  X(kBeforeEnd, "its end chunk (IEND)")                                                                           \
  X(kPartChanged, "the part '{}' changed while the parts were being joined")                                      \
  /* Why it is not a part (kNotAPart). */                                                                         \
  X(kNoTag, "it names no picture it belongs to before its image data, where hollow-still writes its tag")        \
  X(kTagUnreadable, "its picture tag cannot be read: {}")                                                          \
  X(kTagNotOurs, "its picture tag '{}' is not one hollow-still writes")                                            \
  X(kTagNotAscii, "its picture tag '{}' holds characters other than printable ASCII")                              \
  X(kTwoTags, "it holds two different picture tags, '{}' and '{}', so which picture it belongs to is unclear")    \
  X(kSoftwareNotAscii, "its Software text '{}' holds characters other than printable ASCII")                      \
  X(kSoftwareTooLong, "its Software text is longer than the {} bytes of any hollow-still's")                       \
  X(kUnknownCritical, "its chunk '{}' is marked critical (to be understood before the image is shown), and PNG "  \
                      "defines no such chunk")                                                                    \
  /* Why it is damaged (kPartDamaged): the PNG format's rules it breaks. */                                       \
  X(kFirstChunk, "its first chunk is '{}', not the header IHDR")                                                  \
  X(kImageDataSplit, "its image data chunks (IDAT) do not follow one another: a '{}' chunk stands between them")   \
  X(kNoImageData, "it ends (IEND) before any image data (IDAT)")                                                  \
  X(kPastLastRow, "its image data goes on past its last row")                                                     \
  X(kPastStreamEnd, "its image data goes on after its zlib stream ends")                                           \
  X(kShortImageData, "the zlib stream of its image data ends before its last row")                                 \
  X(kImageDataStops, "its image data stops at a '{}' chunk before its last row")                                   \
  X(kStreamCut, "its image data stops at a '{}' chunk before its zlib stream's end (the check value after the "   \
                "last row)")                                                                                      \
  X(kImageDataBroken, "its image data cannot be inflated: {}")                                                     \
  X(kAfterEnd, "it goes on after its end chunk (IEND)")                                                            \
  X(kTextBroken, "its {} chunk {}")                                                                               \
  X(kTextHoldsNul, "its {} chunk '{}' holds a NUL byte in its text, which PNG does not allow")                     \
  /* What is wrong with a text chunk (kTextBroken, kTagUnreadable). */                                             \
  X(kKeywordUnended, "has no NUL byte to end its keyword")                                                        \
  X(kKeywordLength, "has a keyword of {} bytes, and PNG allows 1 to 79")                                           \
  X(kKeywordCharacters, "has the keyword '{}', and PNG allows only printable Latin-1 with single spaces inside")  \
  X(kNoMethod, "ends before its compression method")                                                              \
  X(kUnknownFlag, "has the compression flag {}, and PNG defines only 0 (plain) and 1 (compressed)")               \
  X(kUnknownMethod, "names compression method {}, and PNG defines only 0 (zlib)")                                 \
  X(kFieldUnended, "ends before the NUL byte that ends its {}")                                                    \
  X(kTextNotZlib, "holds a compressed text that is not a whole zlib stream")                                       \
  X(kTextPastStreamEnd, "goes on after the zlib stream of its compressed text ends")                               \
  X(kTextTooLarge, "inflates to more than {} bytes, more than libpng allows a chunk")                              \
  /* The kinds of file that are not one (kPartNotAFile). */                                                        \
  X(kKindFolder, "a folder")                                                                                       \
  X(kKindPipe, "a FIFO or a pipe")                                                                                 \
  X(kKindDevice, "a device")                                                                                       \
  X(kKindSocket, "a socket")                                                                                       \
  X(kKindOther, "a file of another kind")

namespace hollow::picture {
HOLLOW_OUTPUT_FILE_MESSAGES(HOLLOW_MESSAGE_FORM)
HOLLOW_PART_MESSAGES(HOLLOW_MESSAGE_FORM)
}  // namespace hollow::picture
