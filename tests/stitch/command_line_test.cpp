// hollow-stitch's command line: its option table, '--', the parts' names
// taken from a list (--parts-from), and its setting in the environment. The
// parts are made here chunk by chunk from the still's own picture, so that
// each join can be held against the still's file byte for byte.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "command_line_messages.h"
#include "made_part.h"
#include "measured_run.h"
#include "message_form.h"
#include "png_image.h"
#include "still_run.h"
#include "stitch_messages.h"

namespace {

namespace fs = std::filesystem;
using hollow::test::PngFile;
using hollow::test::says;
using hollow::test::slurp;
using hollow::test::spit;
using hollow::test::StartedStill;
using hollow::test::StillFolder;
using hollow::test::StillRun;
using namespace hollow::test;  // the made parts' chunks

class StitchCommandLine : public StillFolder {
 protected:
  StillRun stitch(const std::vector<std::string>& arguments, const std::vector<std::string>& environment = {}) const {
    return StartedStill(dir_, logs_, arguments, "stitch", environment, HOLLOW_STITCH).wait();
  }
  // `command` as bash runs it in the folder, for what comes on standard input.
  StillRun shell(const std::string& command) const {
    return StartedStill(dir_, logs_, {"-c", command}, "shell", {}, "/bin/bash").wait();
  }
  // The whole picture drawn by the still at `size`, into whole.png.
  PngFile drawWhole(const std::string& size) {
    StillRun run = still({"--size", size, "--output", "whole.png"});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    return readPngFile((dir_ / "whole.png").string());
  }
  // Strips a column wide of the whole picture, named by `name`, in `folder`;
  // their paths, from the left.
  std::vector<std::string> columnStrips(const PngFile& whole, const fs::path& folder,
                                        std::string (*name)(int column)) {
    const std::string software = plainText("Software", whole.text.at("Software"));
    std::vector<std::string> paths;
    for (int x = 0; x < whole.width; ++x) {
      const std::string tag = "size=" + std::to_string(whole.width) + "x" + std::to_string(whole.height) +
                              " region=" + std::to_string(x) + ",0,1," + std::to_string(whole.height) +
                              " samples=1 depth=8 version=" HOLLOW_VERSION;
      const std::string rows = rgbRows(1, whole.height, [&](int, int y, int c) { return whole.at(x, y, c); });
      const fs::path path = folder / name(x);
      spit(path, pngFile(1, whole.height, {software, plainText("hollow picture", tag)}, compressed(rows, 1)));
      paths.push_back(path.string());
    }
    return paths;
  }
};

std::string stripName(int column) { return "strip-" + std::to_string(column) + ".png"; }

// The names one after the other, each followed by `separator`.
std::string listed(const std::vector<std::string>& names, char separator) {
  std::string text;
  for (const std::string& name : names) text += name + separator;
  return text;
}

// The still's 20,000 parts of a 20000x2 picture under a folder whose path is
// 207 characters long: more than a command line holds, joined from a list
// into the file the still wrote for the whole picture.
TEST_F(StitchCommandLine, TwentyThousandPartsComeFromAList) {
  constexpr int kParts = 20000;
  const PngFile whole = drawWhole(std::to_string(kParts) + "x2");
  ASSERT_EQ(whole.width, kParts);
  fs::path folder = dir_;
  while (folder.string().size() < 207) folder /= std::string(std::min<size_t>(50, 207 - folder.string().size() - 1), 'p');
  ASSERT_EQ(folder.string().size(), 207u);
  fs::create_directories(folder);
  const std::vector<std::string> parts = columnStrips(whole, folder, stripName);
  size_t argumentBytes = 0;
  for (const std::string& part : parts) argumentBytes += part.size() + 1 + sizeof(char*);
  ASSERT_GT(argumentBytes, static_cast<size_t>(sysconf(_SC_ARG_MAX))) << "the names would fit a command line";
  spit(dir_ / "parts.txt", listed(parts, '\n'));
  StillRun run = measuredRun(HOLLOW_STITCH, {"--output", "joined.png", "--parts-from", "parts.txt"}, dir_, logs_ / "err");
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_TRUE(slurp(dir_ / "joined.png") == slurp(dir_ / "whole.png"));
  EXPECT_NE(run.err.find(", 20000 parts) in "), std::string::npos) << run.err;
  std::printf("20000 parts from a list: %.2f s, %ld KB\n", run.seconds, run.maxResidentKb);
}

// A list's separator is NUL where it holds one (a name may then hold a line
// break), else a line break; the last name may end with one or not; '-' is
// standard input; the names stand where the option stands among the others.
TEST_F(StitchCommandLine, AListIsSeparatedByNulOrLineBreaksAndJoinedOrVerified) {
  const PngFile whole = drawWhole("6x4");
  const std::vector<std::string> parts =
      columnStrips(whole, dir_, [](int x) { return (x == 2 ? "two\nlines " : "s ") + std::to_string(x) + ".png"; });
  const std::vector<std::string> plain(parts.begin() + 3, parts.end());  // names without a line break
  spit(dir_ / "nul.list", listed(parts, '\0'));
  spit(dir_ / "unended.list", listed(parts, '\0').substr(0, listed(parts, '\0').size() - 1));
  spit(dir_ / "lines.list", listed(plain, '\n'));
  spit(dir_ / "unended-lines.list", listed(plain, '\n').substr(0, listed(plain, '\n').size() - 1));
  const std::string wholeBytes = slurp(dir_ / "whole.png");
  struct Row {
    std::vector<std::string> arguments;
  };
  const Row rows[] = {
      {{"--output", "joined.png", "--parts-from", "nul.list"}},
      {{"--parts-from", "unended.list", "--output=joined.png"}},
      {{"--output", "joined.png", parts[0], parts[1], parts[2], "--parts-from", "lines.list"}},
      {{"--output", "joined.png", "--parts-from", "unended-lines.list", parts[0], parts[1], parts[2]}},
  };
  for (const Row& row : rows) {
    fs::remove(dir_ / "joined.png");
    StillRun run = stitch(row.arguments);
    ASSERT_EQ(run.exitCode, 0) << quotedArguments(row.arguments) << run.err;
    EXPECT_TRUE(slurp(dir_ / "joined.png") == wholeBytes) << quotedArguments(row.arguments);
  }
  fs::remove(dir_ / "joined.png");
  StillRun piped = shell("'" HOLLOW_STITCH "' --output joined.png --parts-from - < nul.list");
  ASSERT_EQ(piped.exitCode, 0) << piped.err;
  EXPECT_TRUE(slurp(dir_ / "joined.png") == wholeBytes);
  StillRun verified = stitch({"--verify", "--parts-from", "nul.list"});
  EXPECT_EQ(verified.exitCode, 0) << verified.err;
  EXPECT_EQ(verified.err, "");
  // --verify reads the list's parts through, naming the first that is not whole.
  const std::string last = slurp(parts.back());
  spit(dir_ / "cut.png", last.substr(0, last.size() - 20));
  spit(dir_ / "with-cut.list", listed({parts[0], "cut.png"}, '\n'));
  StillRun cut = stitch({"--verify", "--parts-from", "with-cut.list"});
  EXPECT_EQ(cut.exitCode, 1);
  EXPECT_NE(cut.err.find("the part 'cut.png' is truncated"), std::string::npos) << cut.err;
}

// A list that cannot be read, holds an empty name or none, is refused as a
// wrong command line (exit 2) before any part is read, naming the list.
TEST_F(StitchCommandLine, ABadListIsRefusedBeforeAnyPartIsRead) {
  fs::create_directory(dir_ / "folder");
  spit(dir_ / "gap.list", "a.png\n\nb.png\n");
  spit(dir_ / "nul-gap.list", std::string("a.png\0\0b.png", 12));
  spit(dir_ / "lead.list", "\na.png\n");
  spit(dir_ / "empty.list", "");
  spit(dir_ / "a.png", "not read");
  struct Row {
    std::vector<std::string> arguments;
    const hollow::command::MessageForm& form;
    const char* names;  // what the message names
  };
  using namespace hollow::stitch;
  const Row rows[] = {
      {{"--output", "j.png", "--parts-from", "missing.list"}, kListUnreadable, "'missing.list': No such file"},
      {{"--output", "j.png", "--parts-from", "folder"}, kListUnreadable, "'folder': Is a directory"},
      {{"--output", "j.png", "--parts-from", "gap.list"}, kListEmptyName, "'gap.list' holds an empty name, its name 2"},
      {{"--output", "j.png", "--parts-from", "nul-gap.list"}, kListEmptyName, "its name 2"},
      {{"--output", "j.png", "--parts-from", "lead.list"}, kListEmptyName, "its name 1"},
      {{"--output", "j.png", "--parts-from", "empty.list"}, kNoParts, "no parts given"},
      {{"--verify", "--parts-from", "empty.list"}, kVerifyNeedsParts, "--verify needs"},
      {{"--check", "--output", "j.png", "--parts-from", "gap.list"}, kListEmptyName, "'gap.list'"},
      {{"--check", "--output", "j.png", "--parts-from", "lead.list", "a.png"}, kListEmptyName, "'lead.list'"},
      {{"--output", "j.png", "--parts-from"}, hollow::command::kNeedsValue, "--parts-from needs a file name"},
      {{"--output", "j.png", "--parts-from", "-", "--parts-from", "-"}, hollow::command::kGivenTwice,
       "--parts-from - is given twice"},
  };
  for (const Row& row : rows) {
    const std::string named = quotedArguments(row.arguments);
    StillRun run = shell("'" HOLLOW_STITCH "' " + named + " < /dev/null");
    EXPECT_EQ(run.exitCode, 2) << named << ": " << run.err;
    EXPECT_TRUE(says(run.err, row.form)) << named << " said: " << run.err;
    EXPECT_NE(run.err.find(row.names), std::string::npos) << named << " said: " << run.err;
    EXPECT_NE(run.err.find("\nTry 'hollow-stitch --help'.\n"), std::string::npos) << run.err;
  }
  EXPECT_FALSE(fs::exists(dir_ / "j.png"));
  // The list on standard input, and read from a pipe the shell made.
  StillRun piped = shell("printf 'a.png\\n\\nb.png\\n' | '" HOLLOW_STITCH "' --output j.png --parts-from -");
  EXPECT_EQ(piped.exitCode, 2);
  EXPECT_NE(piped.err.find("the parts list on standard input holds an empty name, its name 2"), std::string::npos)
      << piped.err;
}

// The option table: '--' ends the options, so that a part may be named
// like one; values after '='; a shortened name where it is unambiguous.
TEST_F(StitchCommandLine, DashDashEndsTheOptions) {
  const PngFile whole = drawWhole("3x2");
  const std::vector<std::string> parts = columnStrips(whole, dir_, [](int x) { return "-R" + std::to_string(x) + ".png"; });
  StillRun verified = stitch({"--verify", "--", "-R0.png", "-R1.png", "-R2.png"});
  EXPECT_EQ(verified.exitCode, 0) << verified.err;
  StillRun joined = stitch({"--out=joined.png", "--", "-R0.png", "-R1.png", "-R2.png"});
  ASSERT_EQ(joined.exitCode, 0) << joined.err;
  EXPECT_TRUE(slurp(dir_ / "joined.png") == slurp(dir_ / "whole.png"));
  struct Row {
    std::vector<std::string> arguments;
    const hollow::command::MessageForm& form;
    const char* names;
  };
  const Row rows[] = {
      {{"--verify", "-R0.png"}, hollow::command::kUnknownArgument, "'-R0.png'"},
      {{"--ver", "-R0.png"}, hollow::command::kAmbiguousOption, "'--ver' could be --verify or --version"},
      {{"--check=yes", "--output", "j.png"}, hollow::command::kTakesNoValue, "--check takes no value, not 'yes'"},
      {{"--output=", "-R0.png"}, hollow::stitch::kOutputEmpty, "--output needs a file name"},
  };
  for (const Row& row : rows) {
    StillRun run = stitch(row.arguments);
    EXPECT_EQ(run.exitCode, 2) << quotedArguments(row.arguments);
    EXPECT_TRUE(says(run.err, row.form)) << run.err;
    EXPECT_NE(run.err.find(row.names), std::string::npos) << run.err;
  }
  StillRun help = stitch({"--help"});
  EXPECT_NE(help.out.find("\n  --parts-from LIST  "), std::string::npos) << help.out;
  EXPECT_NE(help.out.find("\n  --                 ends the options"), std::string::npos) << help.out;
}

// HOLLOW_PROGRESS_SECONDS is the stitcher's setting too: by the one rule, and
// refused before a part is read or anything written.
TEST_F(StitchCommandLine, ItsSettingIsAPlainDecimalInItsRange) {
  const PngFile whole = drawWhole("2x2");
  const std::vector<std::string> parts = columnStrips(whole, dir_, stripName);
  for (const char* value : {"nan", "inf", "1e999", "0x10", "5 ", "0", "-1", "soon", "010"}) {
    const std::string assignment = std::string("HOLLOW_PROGRESS_SECONDS=") + value;
    for (const std::vector<std::string>& arguments :
         {std::vector<std::string>{"--output", "joined.png", parts[0], parts[1]},
          {"--check", "--output", "joined.png"}}) {
      StillRun run = stitch(arguments, {assignment});
      EXPECT_EQ(run.exitCode, 2) << assignment;
      EXPECT_EQ(run.err.rfind("hollow-stitch: HOLLOW_PROGRESS_SECONDS must be a number of seconds from 0.01 to "
                              "3600, not '" +
                                  std::string(value) + "'\n",
                              0),
                0u)
          << run.err;
    }
  }
  EXPECT_FALSE(fs::exists(dir_ / "joined.png"));
  StillRun run = stitch({"--output", "joined.png", parts[0], parts[1]}, {"HOLLOW_PROGRESS_SECONDS=0.5"});
  EXPECT_EQ(run.exitCode, 0) << run.err;
}

}  // namespace
