// A command's options, written once as a table: getopt_long reads the
// command line by it, --help lists it, and every message about a wrong
// option is made from it. Long options may be shortened while they stay
// unambiguous and take their value as the next argument or after '='; '--'
// ends the options, so that what follows is taken as it stands.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "errors.h"

namespace hollow::command {

struct Option {
  const char* name;   // the long name, without its dashes
  const char* value;  // the value's name in --help ("WxH"); nullptr for an option that takes none
  const char* help;   // what --help says, its lines joined by '\n'
  char letter = 0;    // a one-letter spelling (-h), or 0
  const char* needs = "a value";  // what a missing value is said to be: "--output needs a file name"
};

using OptionTable = std::vector<Option>;

// "--name".
std::string spelled(const Option& option);

// Reads argv by the table, in order: `take` gets each option given (its row
// in the table and its value, nullptr for none) and `operand` each argument
// that is not an option, those after '--' among them unless `afterEnd` is
// given, which then gets those instead (a command that hands them on to
// another program). Throws UsageError for an unknown or ambiguous option, a
// missing value or a value given to an option that takes none.
void readCommandLine(int argc, char** argv, const OptionTable& table,
                     const std::function<void(size_t row, const char* value)>& take,
                     const std::function<void(const char* operand)>& operand,
                     const std::function<void(const char* argument)>& afterEnd = nullptr);

// What '--' does where it ends the options and nothing more.
inline constexpr char kEndsTheOptions[] = "ends the options: what follows is taken as it stands";

// The table as --help lists it: one option a line, its help beside it,
// the help's further lines under the first, and last what '--' does
// (`endHelp`, its lines joined by '\n').
std::string optionsHelp(const OptionTable& table, const char* endHelp = kEndsTheOptions);

}  // namespace hollow::command
