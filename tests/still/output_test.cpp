// Where the still's picture goes, case by case: what it says, how it ends and
// what it leaves in the folder. A file at the path is never touched before the
// new picture is complete, and nothing half-written stays behind.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "png_image.h"
#include "still_run.h"

namespace {

namespace fs = std::filesystem;
using hollow::test::isRoot;
using hollow::test::slurp;
using hollow::test::spit;
using hollow::test::StillFolder;
using hollow::test::StillRun;

using Output = StillFolder;

// A complete PNG of the size asked for.
void expectPicture(const fs::path& path, int width, int height) {
  hollow::test::RgbImage image = hollow::test::readPng(path.string());
  EXPECT_EQ(image.width, width) << path;
  EXPECT_EQ(image.height, height) << path;
}

// Paths the still is refused before drawing, with exit 2 and no file.
TEST_F(Output, PathsThatCannotHoldAPictureAreRefusedBeforeDrawing) {
  fs::create_directory(dir_ / "sub");
  spit(dir_ / "sub" / "kept.txt", "kept");
  spit(dir_ / "locked.png", "previous");
  fs::permissions(dir_ / "locked.png", fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  spit(dir_ / "plain", "a file");
  struct Row {
    const char* output;
    const char* says;
  };
  const Row rows[] = {
      {"sub", "--output 'sub' is a folder; give a file name inside it, such as 'sub/picture.png'"},
      {"sub/", "--output 'sub/' ends in a slash, so it names a folder"},
      {"new/", "--output 'new/' ends in a slash, so it names a folder"},
      {".", "--output '.' is a folder"},
      {"missing/p.png", "cannot write 'missing/p.png': the folder 'missing' does not exist"},
      {"plain/p.png", "cannot write 'plain/p.png': Not a directory"},
      {"locked.png", "'locked.png' is read-only; make it writable or choose another --output"},
  };
  for (const Row& row : rows) {
    StillRun run = still({"--size", "16x9", "--output", row.output});
    EXPECT_EQ(run.exitCode, 2) << row.output;
    EXPECT_NE(run.err.find(row.says), std::string::npos) << row.output << " said: " << run.err;
    EXPECT_EQ(run.err.find("drawing"), std::string::npos) << row.output << " drew: " << run.err;
  }
  EXPECT_EQ(left(), (std::vector<std::string>{"locked.png", "plain", "sub"}));
  EXPECT_EQ(left(dir_ / "sub"), std::vector<std::string>{"kept.txt"});
  EXPECT_EQ(slurp(dir_ / "locked.png"), "previous");
  EXPECT_EQ(slurp(dir_ / "plain"), "a file");
}

// A folder the user cannot write in: as root the still is run as nobody, for
// whom the folder's permissions hold.
TEST_F(Output, AFolderWithoutWritePermissionIsRefusedBeforeDrawing) {
  fs::create_directory(dir_ / "shut");
  fs::permissions(root_, fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
  fs::permissions(dir_, fs::perms::all);
  fs::permissions(logs_, fs::perms::all);
  fs::permissions(dir_ / "shut", fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                                     fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec);
  std::string command = "cd '" + dir_.string() + "' && " + (isRoot() ? "setpriv --reuid=65534 --regid=65534 --clear-groups " : "") +
                        "'" HOLLOW_STILL "' --size 16x9 --output shut/p.png 2> '" + (logs_ / "shut.err").string() + "'";
  int status = std::system(command.c_str());
  std::string err = slurp(logs_ / "shut.err");
  ASSERT_TRUE(WIFEXITED(status)) << command;
  EXPECT_EQ(WEXITSTATUS(status), 2) << err;
  EXPECT_NE(err.find("cannot write 'shut/p.png': cannot make files in the folder 'shut': Permission denied"),
            std::string::npos)
      << err;
  EXPECT_TRUE(left(dir_ / "shut").empty());
}

// The previous file at the path is replaced only by a complete picture, under
// its own permissions; a file named like a temporary is somebody else's.
TEST_F(Output, AFileIsReplacedWholeAndItsNeighboursAreLeftAlone) {
  spit(dir_ / "picture.png", "previous");
  fs::permissions(dir_ / "picture.png", fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  spit(dir_ / "picture.png.partial", "mine");
  StillRun run = still({"--size", "16x9", "--output", "picture.png"});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  expectPicture(dir_ / "picture.png", 16, 9);
  EXPECT_EQ(fs::status(dir_ / "picture.png").permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  EXPECT_EQ(slurp(dir_ / "picture.png.partial"), "mine");
  EXPECT_EQ(left(), (std::vector<std::string>{"picture.png", "picture.png.partial"}));
}

// A symbolic link is followed: its target, in another folder, is replaced and
// the link stays a link; a link to nothing yet makes its target.
TEST_F(Output, ALinkIsFollowedToItsTarget) {
  fs::create_directory(root_ / "elsewhere");
  spit(root_ / "elsewhere" / "target.png", "previous");
  fs::create_symlink("../elsewhere/target.png", dir_ / "link.png");
  fs::create_symlink(root_ / "elsewhere" / "new.png", dir_ / "dangling.png");
  for (const char* name : {"link.png", "dangling.png"}) {
    StillRun run = still({"--size", "16x9", "--output", name});
    ASSERT_EQ(run.exitCode, 0) << name << ": " << run.err;
    EXPECT_TRUE(fs::is_symlink(dir_ / name)) << name;
  }
  expectPicture(root_ / "elsewhere" / "target.png", 16, 9);
  expectPicture(root_ / "elsewhere" / "new.png", 16, 9);
  EXPECT_EQ(left(), (std::vector<std::string>{"dangling.png", "link.png"}));
  EXPECT_EQ(left(root_ / "elsewhere"), (std::vector<std::string>{"new.png", "target.png"}));
}

// A device or a FIFO is written in place and stays what it is; a device that
// refuses the bytes gives the system's reason.
TEST_F(Output, DevicesAndFifosAreWrittenInPlace) {
  ASSERT_EQ(mkfifo((dir_ / "pipe").c_str(), 0644), 0);
  const std::string copy = "cat '" + (dir_ / "pipe").string() + "' > '" + (root_ / "through-pipe.png").string() + "'";
  const pid_t reader = fork();
  ASSERT_GE(reader, 0);
  if (reader == 0) {
    execl("/bin/sh", "sh", "-c", copy.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  StillRun run = still({"--size", "16x9", "--output", "pipe"});
  // Should the still not have opened the FIFO, this lets the reader go.
  close(open((dir_ / "pipe").c_str(), O_WRONLY | O_NONBLOCK));
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_TRUE(fs::is_fifo(dir_ / "pipe"));
  // The reader ends with the stream: its file is whole once it has.
  int status = 0;
  ASSERT_EQ(waitpid(reader, &status, 0), reader);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the reader ended with " << status;
  expectPicture(root_ / "through-pipe.png", 16, 9);

  run = still({"--size", "16x9", "--output", "/dev/full"});
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_NE(run.err.find("hollow-still: cannot write '/dev/full': No space left on device"), std::string::npos)
      << run.err;
  EXPECT_TRUE(fs::is_character_file("/dev/full"));
  EXPECT_EQ(left(), (std::vector<std::string>{"pipe"}));

  if (!isRoot()) {
    GTEST_SKIP() << "a private copy of /dev/null needs mknod, which needs root";
  }
  ASSERT_EQ(mknod((dir_ / "null").c_str(), S_IFCHR | 0666, makedev(1, 3)), 0) << std::strerror(errno);
  run = still({"--size", "16x9", "--output", "null"});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_TRUE(fs::is_character_file(dir_ / "null")) << "the device node stays a device node";
  EXPECT_EQ(left(), (std::vector<std::string>{"null", "pipe"}));
}

// A disk that fills up: the system's reason, exit 1, nothing left.
TEST_F(Output, AFullDiskGivesTheSystemsReasonAndLeavesNothing) {
  if (!isRoot()) GTEST_SKIP() << "a small tmpfs to fill needs root to mount";
  fs::create_directory(dir_ / "small");
  if (mount("tmpfs", (dir_ / "small").c_str(), "tmpfs", 0, "size=4k") != 0)
    GTEST_SKIP() << "cannot mount a tmpfs here: " << std::strerror(errno);
  StillRun run = still({"--size", "96x54", "--output", "small/p.png"});
  std::vector<std::string> after = left(dir_ / "small");
  umount((dir_ / "small").c_str());
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_NE(run.err.find("hollow-still: cannot write 'small/p.png': No space left on device"), std::string::npos)
      << run.err;
  EXPECT_TRUE(after.empty()) << after.size() << " files left, the first " << (after.empty() ? "" : after[0]);
}

// Ended by a signal while it draws (after its first band, when its temporary
// file exists): it ends as the signal says, the temporary is gone and the
// previous picture is untouched.
TEST_F(Output, ASignalMidwayLeavesThePreviousPictureAndNoTemporary) {
  for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
    spit(dir_ / "picture.png", "previous");
    hollow::test::StartedStill run = start({"--size", "480x270", "--piece", "480x16", "--output", "picture.png"});
    ASSERT_TRUE(run.waitForStderr("% done", 600)) << strsignal(signal) << ": " << run.err();
    bool temporaryMade = left().size() == 2;
    kill(run.pid(), signal);
    StillRun ended = run.wait();
    EXPECT_TRUE(temporaryMade) << strsignal(signal) << ": the first band is written to a temporary file";
    EXPECT_EQ(ended.signal, signal) << strsignal(signal) << ": " << ended.err;
    EXPECT_EQ(left(), std::vector<std::string>{"picture.png"}) << strsignal(signal);
    EXPECT_EQ(slurp(dir_ / "picture.png"), "previous") << strsignal(signal);
  }
}

// Two runs on one path at once: each has its own temporary, both succeed, and
// what stands at the path is one whole picture.
TEST_F(Output, TwoRunsOnOnePathEachTellTheTruth) {
  hollow::test::StartedStill first = start({"--size", "64x36", "--piece", "64x4", "--output", "same.png"}, "first");
  hollow::test::StartedStill second = start({"--size", "64x36", "--piece", "64x4", "--output", "same.png"}, "second");
  StillRun a = first.wait(), b = second.wait();
  EXPECT_EQ(a.exitCode, 0) << a.err;
  EXPECT_EQ(b.exitCode, 0) << b.err;
  expectPicture(dir_ / "same.png", 64, 36);
  EXPECT_EQ(left(), std::vector<std::string>{"same.png"});
}

}  // namespace
