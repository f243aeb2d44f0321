// The names of parts in a file (--parts-from), for more parts than a command
// line holds. The names are separated by NUL bytes where the list holds any
// (as find -print0 writes it: a name may then hold a line break), else by
// line breaks; a separator after the last name ends it. A name is taken as
// it stands (spaces and all) and, where relative, from the current folder.
#pragma once

#include <string>
#include <vector>

namespace hollow::stitch {

// "-" as the list's path: standard input.
inline constexpr char kStandardInputPath[] = "-";

// The most a list may hold: room for a million names of 64 bytes, so that
// an endless source (/dev/zero, say) is refused rather than read for ever.
inline constexpr long kMaxListBytes = 64L << 20;

// The names in the list at `path`, in order, appended to `names`. Throws
// UsageError naming the list where it cannot be read, holds an empty name or
// is larger than kMaxListBytes.
void readPartsList(const std::string& path, std::vector<std::string>& names);

}  // namespace hollow::stitch
