// A message form filled with its values, and values made printable.
#include <gtest/gtest.h>

#include "message.h"
#include "message_form.h"

namespace {

using hollow::command::fill;
using hollow::command::MessageForm;
using hollow::command::printable;

constexpr MessageForm kTwo{"kTwo", "cannot write '{}': {}"};
constexpr MessageForm kNone{"kNone", "no values at all"};

TEST(Message, FillsEachPlaceInOrder) {
  EXPECT_EQ(fill(kTwo, {"a.png", "No space left on device"}), "cannot write 'a.png': No space left on device");
  EXPECT_EQ(fill(kNone, {}), "no values at all");
  // A value holding the placeholder is not filled again.
  EXPECT_EQ(fill(kTwo, {"{}", "x"}), "cannot write '{}': x");
}

TEST(Message, ValuesCarryNoTerminalControls) {
  struct Case {
    std::string value, shown;
  } cases[] = {
      {"plain \\ name %", "plain \\ name %"},
      {"title\x1b]0;owned\x07", "title\\x1B]0;owned\\x07"},
      {"\x1b[2J", "\\x1B[2J"},
      {"line\nbreak\r", "line\\x0Abreak\\x0D"},
      {std::string("nul\0byte", 8), "nul\\x00byte"},
      {"del\x7f", "del\\x7F"},
      {"caf\xc3\xa9", "caf\xc3\xa9"},  // UTF-8 is text, kept as it is
  };
  for (const Case& c : cases) {
    EXPECT_EQ(printable(c.value), c.shown);
    EXPECT_EQ(fill(kTwo, {c.value, "r"}), "cannot write '" + c.shown + "': r");
  }
}

TEST(Message, TestsMatchTheFamily) {
  EXPECT_TRUE(hollow::test::says("hollow-still: cannot write 'x/y.png': Permission denied\n", kTwo));
  EXPECT_FALSE(hollow::test::says("hollow-still: cannot read 'x/y.png': Permission denied\n", kTwo));
  // Each value stays on its line.
  EXPECT_FALSE(hollow::test::says("cannot write 'x\n': y", kTwo));
}

}  // namespace
