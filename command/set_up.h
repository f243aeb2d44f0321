// The one call that makes a program a command, first thing in its main.
#pragma once

namespace hollow::command {

// Before anything is opened and before any other thread exists: fills in
// closed standard descriptors (openClosedStandardDescriptors), makes every
// ending signal remove the live temporary (removeTemporaryOnEnding), and
// makes memory that cannot be had, wherever it is asked for and not handled,
// end the command with "PROGRAM: out of memory" and exit 1, the temporary
// removed. `program` starts that line and must outlive the process.
void setUp(const char* program);

}  // namespace hollow::command
