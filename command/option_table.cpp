#include "option_table.h"

#include <getopt.h>

#include <algorithm>
#include <cstring>

#include "command_line_messages.h"

namespace hollow::command {

namespace {

// getopt_long's value for the table's row r: above every letter.
constexpr int kFirstRow = 0x100;

// What --help leaves between an option and its help.
constexpr size_t kHelpGap = 2, kHelpIndent = 2;

std::string usage(const Option& option) { return spelled(option) + (option.value ? std::string(" ") + option.value : ""); }

// The row an answer of getopt_long names, or npos.
size_t rowOf(const OptionTable& table, int code) {
  if (code >= kFirstRow && static_cast<size_t>(code - kFirstRow) < table.size()) return code - kFirstRow;
  for (size_t row = 0; row < table.size(); ++row)
    if (table[row].letter && table[row].letter == code) return row;
  return std::string::npos;
}

// The message for an argument getopt_long refused: `element` is the
// argument it was reading.
[[noreturn]] void refuse(const OptionTable& table, int code, const std::string& element) {
  const size_t row = rowOf(table, code);
  const size_t equals = element.find('=');
  if (row != std::string::npos && element.compare(0, 2, "--") == 0 && equals != std::string::npos)
    throw UsageError(fill(kTakesNoValue, {spelled(table[row]), element.substr(equals + 1)}));
  if (element.compare(0, 2, "--") == 0 && element.size() > 2) {
    const std::string typed = element.substr(2, equals == std::string::npos ? std::string::npos : equals - 2);
    std::vector<std::string> candidates;
    for (const Option& option : table)
      if (std::strncmp(option.name, typed.c_str(), typed.size()) == 0) candidates.push_back(spelled(option));
    if (candidates.size() > 1) {
      std::string listed = candidates.front();
      for (size_t i = 1; i < candidates.size(); ++i) listed += (i + 1 < candidates.size() ? ", " : " or ") + candidates[i];
      throw UsageError(fill(kAmbiguousOption, {"--" + typed, listed}));
    }
  }
  throw UsageError(fill(kUnknownArgument, {element}));
}

}  // namespace

std::string spelled(const Option& option) { return std::string("--") + option.name; }

void readCommandLine(int argc, char** argv, const OptionTable& table,
                     const std::function<void(size_t row, const char* value)>& take,
                     const std::function<void(const char* operand)>& operand,
                     const std::function<void(const char* argument)>& afterEnd) {
  std::vector<option> longOptions;
  // '-': operands come back in their place among the options, whatever
  // POSIXLY_CORRECT says; ':': a missing value is told apart from an unknown option.
  std::string letters = "-:";
  for (size_t row = 0; row < table.size(); ++row) {
    const Option& o = table[row];
    longOptions.push_back({o.name, o.value ? required_argument : no_argument, nullptr, kFirstRow + static_cast<int>(row)});
    if (o.letter) letters += std::string(1, o.letter) + (o.value ? ":" : "");
  }
  longOptions.push_back({nullptr, 0, nullptr, 0});
  opterr = 0;
  optind = 0;  // read this argv from its start, whatever was read before
  for (;;) {
    const int at = std::max(optind, 1);
    const int code = getopt_long(argc, argv, letters.c_str(), longOptions.data(), nullptr);
    if (code == -1) break;
    if (code == 1) {
      operand(optarg);
    } else if (code == ':') {
      const Option& option = table[rowOf(table, optopt)];
      throw UsageError(fill(kNeedsValue, {spelled(option), option.needs}));
    } else if (code == '?') {
      refuse(table, optopt, argv[at]);
    } else {
      take(rowOf(table, code), table[rowOf(table, code)].value ? optarg : nullptr);
    }
  }
  for (int i = optind; i < argc; ++i) (afterEnd ? afterEnd : operand)(argv[i]);
}

std::string optionsHelp(const OptionTable& table, const char* endHelp) {
  size_t widest = 0;
  for (const Option& option : table) widest = std::max(widest, usage(option).size());
  const std::string indent(kHelpIndent + widest + kHelpGap, ' ');
  // A row: its first column, then its help with each further line indented.
  auto row = [&](const std::string& first, const char* help) {
    std::string line = first + std::string(indent.size() - first.size(), ' ');
    for (const char* c = help; *c; ++c) line += *c == '\n' ? "\n" + indent : std::string(1, *c);
    return line + '\n';
  };
  std::string text;
  for (const Option& option : table) text += row(std::string(kHelpIndent, ' ') + usage(option), option.help);
  return text + row(std::string(kHelpIndent, ' ') + "--", endHelp);
}

}  // namespace hollow::command
