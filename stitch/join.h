// The join: checks that the parts are parts of one picture and cover it
// exactly once, then writes the whole picture a band of rows at a time
// (memory depends on the width, never the height).
#pragma once

#include <string>
#include <vector>

namespace hollow::stitch {

// Joins the parts at `partPaths` into `outputPath`. Throws UsageError for an
// output path that cannot be written and Failure for parts that do not make
// one picture or cannot be read; nothing is left at the path then.
void joinParts(const std::vector<std::string>& partPaths, const std::string& outputPath);

// Reads each part through to its end, as the join would; throws Failure
// naming the first that is not a whole part.
void verifyParts(const std::vector<std::string>& partPaths);

}  // namespace hollow::stitch
