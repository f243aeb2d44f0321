// Where the still's picture goes, case by case: what it says, how it ends and
// what it leaves in the folder. A file at the path is never touched before the
// new picture is complete, and nothing half-written stays behind. The
// stitcher writes by the same rules; some cases run it too.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cstring>
#include <sstream>
#include <string>

#include "message_form.h"
#include "picture_messages.h"
#include "png_image.h"
#include "still_run.h"

namespace {

namespace fs = std::filesystem;
using hollow::command::MessageForm;
using hollow::test::isRoot;
using hollow::test::says;
using namespace hollow::picture;
using hollow::test::slurp;
using hollow::test::spit;
using hollow::test::StillFolder;
using hollow::test::StillRun;

class Output : public StillFolder {
 protected:
  // `command` as bash runs it in the still's folder, for the shell's
  // redirections (appending, a terminal, a closed descriptor, a limit); a
  // pipeline fails where any of its commands does.
  StillRun shell(const std::string& command) const { return run("/bin/bash", {"-c", "set -o pipefail; " + command}); }
  // What runs a command as nobody (under root), who is given its way to the
  // folder and its logs, and a cache of compiled programs of its own, which
  // spares it a compile a run.
  std::string asNobody() const {
    fs::permissions(root_, fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
    fs::permissions(dir_, fs::perms::all);
    fs::permissions(logs_, fs::perms::all);
    fs::create_directories(root_ / "cache");
    fs::permissions(root_ / "cache", fs::perms::all);
    return "MESA_SHADER_CACHE_DIR='" + (root_ / "cache").string() + "' setpriv --reuid=65534 --regid=65534 --clear-groups ";
  }
};

const std::string kStill = "'" HOLLOW_STILL "'";
const std::string kStitch = "'" HOLLOW_STITCH "'";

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

// A folder that grants write permission to nobody is read-only, for every
// user: here nobody, as whom the still runs under root.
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
  EXPECT_NE(err.find("cannot write 'shut/p.png': the folder 'shut' is read-only; make it writable or choose another "
                     "--output"),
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
// file exists): every signal that ends a process, those sent from outside and
// those of a fault (sent here), ends it as the signal says, the temporary is
// gone and the previous picture is untouched.
TEST_F(Output, ASignalMidwayLeavesThePreviousPictureAndNoTemporary) {
  // Signals that dump core would leave a core file in the folder.
  rlimit core{};
  ASSERT_EQ(getrlimit(RLIMIT_CORE, &core), 0);
  core.rlim_cur = 0;
  ASSERT_EQ(setrlimit(RLIMIT_CORE, &core), 0);
  const int signals[] = {SIGINT,  SIGTERM,  SIGHUP,  SIGQUIT, SIGUSR1,  SIGUSR2, SIGALRM, SIGPIPE, SIGVTALRM, SIGPROF,
                         SIGXCPU, SIGXFSZ,  SIGRTMIN, SIGRTMAX, SIGSEGV, SIGBUS,  SIGABRT, SIGFPE,  SIGILL};
  for (int signal : signals) {
    spit(dir_ / "picture.png", "previous");
    hollow::test::StartedStill run = start({"--size", "480x270", "--piece", "480x16", "--output", "picture.png"});
    ASSERT_TRUE(run.waitForStderr("% done", 600)) << strsignal(signal) << ": " << run.err();
    bool temporaryMade = left().size() == 2;
    kill(run.pid(), signal);
    StillRun ended = run.wait();
    EXPECT_TRUE(temporaryMade) << strsignal(signal) << ": the first band is written to a temporary file";
    EXPECT_EQ(ended.signal, signal) << strsignal(signal) << ": " << ended.err;
    EXPECT_EQ(left(), std::vector<std::string>{"picture.png"}) << strsignal(signal);
    EXPECT_TRUE(slurp(dir_ / "picture.png") == "previous") << strsignal(signal) << ": the picture was replaced";
    // What a failing case left must not count against the next.
    for (const std::string& name : left())
      if (name != "picture.png") fs::remove(dir_ / name);
  }
}

// A signal ignored when the still starts (under nohup, or a shell's trap '')
// stays ignored: the picture is finished and put in place.
TEST_F(Output, ASignalIgnoredAtStartStaysIgnored) {
  spit(dir_ / "picture.png", "previous");
  hollow::test::StartedStill run(
      dir_, logs_, {"-c", "trap '' HUP USR1; exec " + kStill + " --size 320x180 --piece 320x8 --output picture.png"},
      "ignored", {}, "/bin/sh");
  ASSERT_TRUE(run.waitForStderr("% done", 600)) << run.err();
  kill(run.pid(), SIGHUP);
  kill(run.pid(), SIGUSR1);
  StillRun ended = run.wait();
  EXPECT_EQ(ended.exitCode, 0) << "ended by " << (ended.signal ? strsignal(ended.signal) : "nothing") << ": "
                               << ended.err;
  expectPicture(dir_ / "picture.png", 320, 180);
  EXPECT_EQ(left(), std::vector<std::string>{"picture.png"});
}

// A file-size limit (ulimit -f) below the picture's size is a write that
// fails: the system's reason, exit 1, the earlier file untouched and no
// temporary; for the still and the stitcher alike.
TEST_F(Output, AFileSizeLimitIsAFailedWriteThatLeavesNothing) {
  ASSERT_EQ(still({"--size", "96x54", "--region", "0,0,96,54", "--output", "part.png"}).exitCode, 0);
  ASSERT_GT(fs::file_size(dir_ / "part.png"), 4096u) << "the limit below must be smaller than the picture";
  struct Row {
    std::string command;
    const char* says;
  };
  const Row rows[] = {
      {kStill + " --size 96x54 --output picture.png", "hollow-still: cannot write 'picture.png': File too large"},
      {kStitch + " --output picture.png part.png", "hollow-stitch: cannot write 'picture.png': File too large"},
  };
  for (const Row& row : rows) {
    spit(dir_ / "picture.png", "previous");
    StillRun run = shell("ulimit -f 2 && " + row.command);  // 2 KiB
    EXPECT_EQ(run.exitCode, 1) << row.command << ": ended by signal " << run.signal << ": " << run.err;
    EXPECT_NE(run.err.find(row.says), std::string::npos) << row.command << " said: " << run.err;
    EXPECT_EQ(left(), (std::vector<std::string>{"part.png", "picture.png"})) << row.command;
    EXPECT_EQ(slurp(dir_ / "picture.png"), "previous") << row.command;
  }
}

// "-" is standard output, and every name for one of the command's own
// descriptors, however it is spelled (through a thread's folder, a task's, a
// link of one's own), is that descriptor: written where it stands and never
// replaced, after what a file opened for appending holds, with the bytes a
// file would get; the stitcher follows the same rules. ($$ is the command's
// own number, and its first thread's, once bash has exec'd it.)
TEST_F(Output, StandardOutputAndTheCommandsOwnDescriptorsAreWrittenWhereTheyStand) {
  fs::create_directory_symlink("/proc/thread-self/fd", root_ / "my-descriptors");
  ASSERT_EQ(still({"--size", "16x9", "--output", "whole.png"}).exitCode, 0);
  ASSERT_EQ(still({"--size", "16x9", "--region", "0,0,16,9", "--output", "part.png"}).exitCode, 0);
  const std::string whole = slurp(dir_ / "whole.png");
  const std::string earlier = "an earlier line of the log\n";
  const std::string still = kStill + " --size 16x9";
  struct Row {
    std::string command;
    bool appends;  // to out.png, which holds `earlier`; else it is made by the command line
  };
  const Row rows[] = {
      {still + " --output - > out.png", false},
      {still + " --output - | cat > out.png", false},
      {still + " --output /dev/stdout | cat > out.png", false},
      {still + " --output /dev/fd/1 | cat > out.png", false},
      {still + " --output - >> out.png", true},
      {still + " --output /dev/stdout >> out.png", true},
      {still + " --output /proc/self/fd/1 >> out.png", true},
      {still + " --output /dev/fd/3 3>> out.png", true},
      {still + " --output /proc/thread-self/fd/1 >> out.png", true},
      {"exec " + still + " --output /proc/self/task/$$/fd/1 >> out.png", true},
      {"exec " + still + " --output /proc/$$/task/$$/fd/1 >> out.png", true},
      {still + " --output ../my-descriptors/1 >> out.png", true},
      {kStitch + " --output - part.png >> out.png", true},
      {kStitch + " --output /dev/stdout part.png | cat > out.png", false},
      {kStitch + " --output /proc/thread-self/fd/1 part.png >> out.png", true},
  };
  for (const Row& row : rows) {
    fs::remove(dir_ / "out.png");
    if (row.appends) spit(dir_ / "out.png", earlier);
    struct stat before {};
    stat((dir_ / "out.png").c_str(), &before);
    StillRun run = shell(row.command);
    EXPECT_EQ(run.exitCode, 0) << row.command << ": " << run.err;
    if (row.command.find("--output - ") != std::string::npos)
      EXPECT_NE(run.err.find(": wrote standard output ("), std::string::npos) << row.command << ": " << run.err;
    EXPECT_TRUE(slurp(dir_ / "out.png") == (row.appends ? earlier : "") + whole)
        << row.command << ": out.png holds " << fs::file_size(dir_ / "out.png") << " bytes";
    struct stat after {};
    stat((dir_ / "out.png").c_str(), &after);
    if (row.appends) EXPECT_EQ(after.st_ino, before.st_ino) << row.command << ": the file was replaced";
    EXPECT_EQ(left(), (std::vector<std::string>{"out.png", "part.png", "whole.png"})) << row.command;
  }
}

// Descriptors that cannot take a picture are refused before drawing, exit 2:
// a terminal, one open for reading only or not open at all, one that is
// stderr too, whose progress lines would be mixed into the picture, and a
// standard descriptor that was closed when the command started (only
// /dev/null stands there); by whatever name, and by the stitcher's --check
// as by a run.
TEST_F(Output, DescriptorsThatCannotTakeAPictureAreRefusedBeforeDrawing) {
  ASSERT_EQ(still({"--size", "16x9", "--region", "0,0,16,9", "--output", "part.png"}).exitCode, 0);
  const std::string part = slurp(dir_ / "part.png");
  const int terminal = posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_GE(terminal, 0) << std::strerror(errno);
  ASSERT_EQ(grantpt(terminal), 0);
  ASSERT_EQ(unlockpt(terminal), 0);
  const std::string tty = ptsname(terminal);
  const std::string still = kStill + " --size 16x9";
  struct Row {
    std::string command;
    const MessageForm& says;
    const char* names;  // the output as the message names it, after the command's name
  };
  const Row rows[] = {
      {still + " --output - > " + tty, kDescriptorIsATerminal, "hollow-still: standard output"},
      {still + " --output /dev/stdout > " + tty, kDescriptorIsATerminal, "hollow-still: '/dev/stdout'"},
      {still + " --output /dev/fd/5 5> " + tty, kDescriptorIsATerminal, "hollow-still: '/dev/fd/5'"},
      {kStitch + " --output - part.png > " + tty, kDescriptorIsATerminal, "hollow-stitch: standard output"},
      {kStitch + " --check --output /proc/thread-self/fd/1 > " + tty, kDescriptorIsATerminal,
       "hollow-stitch: '/proc/thread-self/fd/1'"},
      {still + " --output /dev/stdin < part.png", kDescriptorReadOnly, "hollow-still: cannot write '/dev/stdin'"},
      {still + " --output /proc/thread-self/fd/0 < part.png", kDescriptorReadOnly,
       "hollow-still: cannot write '/proc/thread-self/fd/0'"},
      {kStitch + " --check --output /proc/thread-self/fd/0 < part.png", kDescriptorReadOnly,
       "hollow-stitch: cannot write '/proc/thread-self/fd/0'"},
      {still + " --output /dev/fd/7", kDescriptorNotOpen, "hollow-still: cannot write '/dev/fd/7'"},
      {still + " --output - 2>&1 | cat >&2", kDescriptorIsStderr, "hollow-still: standard output"},
      {still + " --output /dev/stderr", kDescriptorIsStderr, "hollow-still: '/dev/stderr'"},
      {still + " --output - >&-", kDescriptorClosedAtStart, "hollow-still: cannot write standard output"},
      {still + " --output /dev/stdout >&-", kDescriptorClosedAtStart, "hollow-still: cannot write '/dev/stdout'"},
      {still + " --output /dev/fd/0 <&-", kDescriptorClosedAtStart, "hollow-still: cannot write '/dev/fd/0'"},
      {kStitch + " --output - part.png >&-", kDescriptorClosedAtStart, "hollow-stitch: cannot write standard output"},
      {kStitch + " --check --output - >&-", kDescriptorClosedAtStart, "hollow-stitch: cannot write standard output"},
  };
  for (const Row& row : rows) {
    StillRun run = shell(row.command);
    EXPECT_EQ(run.exitCode, 2) << row.command << " said: " << run.err;
    EXPECT_TRUE(says(run.err, row.says)) << row.command << " said: " << run.err;
    EXPECT_NE(run.err.find(row.names), std::string::npos) << row.command << " said: " << run.err;
    EXPECT_EQ(run.err.find("renderer"), std::string::npos) << row.command << " drew: " << run.err;
    EXPECT_EQ(run.err.find("PNG\r\n"), std::string::npos) << row.command << " wrote a picture on stderr";
    EXPECT_EQ(left(), std::vector<std::string>{"part.png"}) << row.command;
    EXPECT_TRUE(slurp(dir_ / "part.png") == part) << row.command << ": the part was replaced";
  }
  // Nothing reached the terminal.
  ASSERT_EQ(fcntl(terminal, F_SETFL, O_NONBLOCK), 0);
  char byte = 0;
  EXPECT_EQ(read(terminal, &byte, 1), -1) << "the terminal received bytes";
  close(terminal);
}

// Started with stdin, stdout or stderr closed (as cron jobs and daemons may
// be), the picture is byte for byte the one a normal run writes: no file the
// command opens takes the place of a closed standard descriptor and gets its
// progress lines. The still writes in several bands; the stitcher joins two
// parts.
TEST_F(Output, ClosedStandardDescriptorsLeaveThePictureAsANormalRunWritesIt) {
  ASSERT_EQ(still({"--size", "64x36", "--piece", "64x4", "--output", "normal.png"}).exitCode, 0);
  ASSERT_EQ(still({"--size", "64x36", "--region", "0,0,64,18", "--output", "top.png"}).exitCode, 0);
  ASSERT_EQ(still({"--size", "64x36", "--region", "0,18,64,18", "--output", "bottom.png"}).exitCode, 0);
  const std::string normal = slurp(dir_ / "normal.png");
  const std::string commands[] = {kStill + " --size 64x36 --piece 64x4 --output p.png",
                                  kStitch + " --output p.png top.png bottom.png"};
  for (const char* closing : {"<&-", ">&-", "2>&-"}) {
    for (const std::string& command : commands) {
      fs::remove(dir_ / "p.png");
      StillRun run = shell(command + " " + closing);
      EXPECT_EQ(run.exitCode, 0) << command << " " << closing << ": " << run.err;
      EXPECT_TRUE(slurp(dir_ / "p.png") == normal) << command << " " << closing << ": not the normal run's bytes";
      EXPECT_EQ(left(), (std::vector<std::string>{"bottom.png", "normal.png", "p.png", "top.png"}))
          << command << " " << closing;
    }
  }
}

// Each standard descriptor closed at start is /dev/null opened in the mode
// contrary to its use (stdin write-only, stdout and stderr read-only), so that
// a stray use fails instead of vanishing: seen from outside while the still
// and the stitcher wait for a reader at a FIFO.
TEST_F(Output, ClosedStandardDescriptorsAreFilledInTheContraryMode) {
  ASSERT_EQ(still({"--size", "16x9", "--region", "0,0,16,9", "--output", "part.png"}).exitCode, 0);
  ASSERT_EQ(mkfifo((dir_ / "pipe").c_str(), 0644), 0);
  struct Row {
    const char* closing;
    int fd;
    int mode;
  };
  const Row rows[] = {{"<&-", 0, O_WRONLY}, {">&-", 1, O_RDONLY}, {"2>&-", 2, O_RDONLY}};
  struct Command {
    const char* program;
    std::string line;
  };
  const Command commands[] = {{HOLLOW_STILL, kStill + " --size 16x9 --output pipe"},
                              {HOLLOW_STITCH, kStitch + " --output pipe part.png"}};
  for (const Row& row : rows) {
    for (const Command& command : commands) {
      const std::string about = command.line + " " + row.closing;
      hollow::test::StartedStill run(dir_, logs_, {"-c", "exec " + about}, "held", {}, "/bin/sh");
      const std::string process = "/proc/" + std::to_string(run.pid());
      // Once the command runs (not the shell before it) and the descriptor is
      // open again, it is as the set-up left it.
      std::error_code error;
      int flags = -1;
      for (int wait = 0; wait < 6000 && flags < 0; ++wait) {
        if (fs::read_symlink(process + "/exe", error) == fs::path(command.program) &&
            fs::read_symlink(process + "/fd/" + std::to_string(row.fd), error) == "/dev/null") {
          std::istringstream info(slurp(process + "/fdinfo/" + std::to_string(row.fd)));
          for (std::string key; info >> key;)
            if (key == "flags:") info >> std::oct >> flags;
        } else {
          usleep(10000);
        }
      }
      kill(run.pid(), SIGTERM);
      const StillRun ended = run.wait();
      ASSERT_GE(flags, 0) << about << ": the descriptor never became /dev/null: " << ended.err;
      EXPECT_EQ(flags & O_ACCMODE, row.mode) << about;
      EXPECT_EQ(ended.signal, SIGTERM) << about << ": " << ended.err;
      EXPECT_EQ(left(), (std::vector<std::string>{"part.png", "pipe"})) << about;
    }
  }
}

// One rule for read-only targets, file or folder alike: a mode that grants
// write permission to nobody is read-only, for the superuser too, whom the
// system's check would let through; otherwise that check decides. Run as
// the test's user, and as root also as nobody, for whom the files are
// somebody else's.
TEST_F(Output, ReadOnlyIsOneRuleForFilesAndFoldersAndEveryUser) {
  const char* const written = nullptr;
  struct Row {
    const char* name;
    bool folder;  // the picture goes into it as p.png; else the picture replaces it
    fs::perms mode;
    const char* superuser;  // what each kind of user is told, NAME for the row's name; null: the picture is written
    const char* owner;
    const char* other;
  };
  const char* const readOnlyFile = "hollow-still: 'NAME' is read-only; make it writable or choose another --output";
  const char* const readOnlyFolder =
      "hollow-still: cannot write 'NAME/p.png': the folder 'NAME' is read-only; make it writable or choose another "
      "--output";
  const Row rows[] = {
      {"f0444", false, fs::perms(0444), readOnlyFile, readOnlyFile, readOnlyFile},
      {"f0644", false, fs::perms(0644), written, written, "hollow-still: cannot write 'NAME': Permission denied"},
      {"f0666", false, fs::perms(0666), written, written, written},
      {"d0555", true, fs::perms(0555), readOnlyFolder, readOnlyFolder, readOnlyFolder},
      {"d0755", true, fs::perms(0755), written, written,
       "hollow-still: cannot write 'NAME/p.png': cannot make files in the folder 'NAME': Permission denied"},
      {"d0777", true, fs::perms(0777), written, written, written},
  };
  struct User {
    const char* who;
    std::string prefix;  // how the command is run as this user
    const char* Row::*says;
  };
  std::vector<User> users;
  if (isRoot()) {
    users.push_back({"root", "", &Row::superuser});
    users.push_back({"nobody", asNobody(), &Row::other});
  } else {
    users.push_back({"the owner", "", &Row::owner});
  }
  for (const User& user : users) {
    for (const Row& row : rows) {
      const std::string name = std::string(row.name) + "-" + (user.prefix.empty() ? "self" : "other");
      const fs::path target = row.folder ? dir_ / name / "p.png" : dir_ / name;
      const std::string output = row.folder ? name + "/p.png" : name;
      if (row.folder) fs::create_directory(dir_ / name);
      else spit(target, "previous");
      fs::permissions(dir_ / name, row.mode);
      StillRun run = shell(user.prefix + kStill + " --size 16x9 --output " + output);
      const char* says = row.*(user.says);
      const std::string about = std::string(user.who) + ", " + output + " (" + (row.folder ? "folder " : "file ") +
                                row.name + "): ";
      if (says == written) {
        EXPECT_EQ(run.exitCode, 0) << about << run.err;
        expectPicture(target, 16, 9);
      } else {
        EXPECT_EQ(run.exitCode, 2) << about << run.err;
        std::string expected = says;
        for (size_t at; (at = expected.find("NAME")) != std::string::npos;) expected.replace(at, 4, name);
        EXPECT_NE(run.err.find(expected), std::string::npos) << about << run.err;
        EXPECT_EQ(run.err.find("drawing"), std::string::npos) << about << run.err;
        if (row.folder) EXPECT_TRUE(left(dir_ / name).empty()) << about;
        else EXPECT_EQ(slurp(target), "previous") << about;
      }
    }
  }
}

// Sets and clears an attribute (chattr) of a file or folder: immutable or
// append-only. Setting one needs root, and a file system that keeps them.
class Attribute {
 public:
  Attribute(const fs::path& path, int flag) : path_(path), flag_(flag) { set_ = change(true); }
  ~Attribute() {
    if (set_) change(false);
  }
  Attribute(const Attribute&) = delete;
  Attribute& operator=(const Attribute&) = delete;
  bool set() const { return set_; }

 private:
  bool change(bool on) const {
    const int fd = open(path_.c_str(), O_RDONLY | O_NONBLOCK);
    int flags = 0;
    const bool done = fd >= 0 && ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0 &&
                      (flags = on ? flags | flag_ : flags & ~flag_, ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0);
    if (fd >= 0) close(fd);
    return done;
  }
  fs::path path_;
  int flag_;
  bool set_;
};

// Every rule of the rename that puts the picture in place is applied before
// anything is drawn, and by the stitcher's --check: a name too long for the
// folder; a folder or a file that is append-only or immutable, whose entries
// stay as they are; a file system that takes no new files (a trial file is
// made and removed where the temporary will be). A name that leaves no room
// for the temporary's longer one is written all the same.
TEST_F(Output, EveryRuleOfTheFinalWriteIsCheckedBeforeDrawing) {
  ASSERT_EQ(still({"--size", "16x9", "--region", "0,0,16,9", "--output", "part.png"}).exitCode, 0);
  fs::create_directory(dir_ / "kept");
  fs::create_directory(dir_ / "frozen");
  spit(dir_ / "log.png", "previous");
  const Attribute appendOnlyFolder(dir_ / "kept", FS_APPEND_FL), immutableFolder(dir_ / "frozen", FS_IMMUTABLE_FL),
      appendOnlyFile(dir_ / "log.png", FS_APPEND_FL);
  const std::string longest(255 - 4, 'n');  // with ".png", as long as a name may be
  struct Row {
    std::string output;
    const MessageForm* says;  // null: the picture is written
    const char* reason;       // in the message
    bool runs;                // false: what it needs could not be made here
  };
  const Row rows[] = {
      {longest.substr(4) + ".png", nullptr, "", true},
      {longest + ".png", nullptr, "", true},
      {longest + "n.png", &kCannotWrite, "File name too long", true},
      {"kept/p.png", &kFolderKeepsItsFiles, "the folder 'kept' is append-only", appendOnlyFolder.set()},
      {"frozen/p.png", &kFolderKeepsItsFiles, "the folder 'frozen' is immutable", immutableFolder.set()},
      {"log.png", &kFileCannotBeReplaced, "it is append-only", appendOnlyFile.set()},
      {"/sys/kernel/new.png", &kCannotMakeFiles, "the folder '/sys/kernel'", fs::is_directory("/sys/kernel")},
  };
  int skipped = 0;
  for (const Row& row : rows) {
    if (!row.runs) {
      ++skipped;
      continue;
    }
    const std::string commands[] = {kStill + " --size 16x9 --output '" + row.output + "'",
                                    kStitch + " --check --output '" + row.output + "'",
                                    kStitch + " --output '" + row.output + "' part.png"};
    for (const std::string& command : commands) {
      const StillRun run = shell(command);
      const bool checks = command.find("--check") != std::string::npos;
      if (!row.says) {
        EXPECT_EQ(run.exitCode, 0) << command << ": " << run.err;
        if (!checks) expectPicture(dir_ / row.output, 16, 9);
        EXPECT_EQ(left(), (checks ? std::vector<std::string>{"frozen", "kept", "log.png", "part.png"}
                                  : std::vector<std::string>{"frozen", "kept", "log.png", row.output, "part.png"}))
            << command;
        fs::remove(dir_ / row.output);
        continue;
      }
      EXPECT_EQ(run.exitCode, 2) << command << ": " << run.err;
      EXPECT_TRUE(says(run.err, *row.says)) << command << " said: " << run.err;
      EXPECT_NE(run.err.find(row.reason), std::string::npos) << command << " said: " << run.err;
      EXPECT_EQ(run.err.find("renderer"), std::string::npos) << command << " drew: " << run.err;
      EXPECT_EQ(left(), (std::vector<std::string>{"frozen", "kept", "log.png", "part.png"})) << command;
      EXPECT_TRUE(left(dir_ / "kept").empty()) << command;
      EXPECT_EQ(slurp(dir_ / "log.png"), "previous") << command;
    }
  }
  if (skipped) GTEST_SKIP() << skipped << " rows need root and a file system that keeps attributes";
}

// In a sticky folder (as /tmp and /scratch are) only a file's owner, the
// folder's and root may replace it: another user's file is refused before
// anything is drawn, and by the stitcher's --check; a file of one's own, or a
// new one, is written. Another user's link there is not followed, by root
// neither: it could lead anywhere. As nobody, in a folder of root's.
TEST_F(Output, InAStickyFolderOnlyItsOwnerReplacesAFile) {
  if (!isRoot()) GTEST_SKIP() << "two users' files need root to make";
  const std::string nobody = asNobody();
  fs::create_directory(dir_ / "shared");
  fs::permissions(dir_ / "shared", fs::perms::all | fs::perms::sticky_bit);
  for (const char* name : {"roots.png", "nobodys.png"}) {
    spit(dir_ / "shared" / name, "previous");
    fs::permissions(dir_ / "shared" / name, fs::perms(0666));
  }
  ASSERT_EQ(chown((dir_ / "shared" / "nobodys.png").c_str(), 65534, 65534), 0);
  spit(root_ / "precious", "previous");
  fs::create_symlink(root_ / "precious", dir_ / "shared" / "lure.png");
  ASSERT_EQ(lchown((dir_ / "shared" / "lure.png").c_str(), 65534, 65534), 0);
  struct Row {
    std::string command;
    const char* output;
    const MessageForm* says;  // null: the picture is written
  };
  const Row rows[] = {
      {nobody + kStill + " --size 16x9 --output shared/roots.png", "roots.png", &kOthersFileInStickyFolder},
      {nobody + kStitch + " --check --output shared/roots.png", "roots.png", &kOthersFileInStickyFolder},
      {nobody + kStill + " --size 16x9 --output shared/nobodys.png", "nobodys.png", nullptr},
      {nobody + kStill + " --size 16x9 --output shared/new.png", "new.png", nullptr},
      {kStill + " --size 16x9 --output shared/nobodys.png", "nobodys.png", nullptr},
      {kStill + " --size 16x9 --output shared/lure.png", "lure.png", &kOthersLinkInStickyFolder},
      {kStitch + " --check --output shared/lure.png", "lure.png", &kOthersLinkInStickyFolder},
  };
  for (const Row& row : rows) {
    const StillRun run = shell(row.command);
    if (!row.says) {
      EXPECT_EQ(run.exitCode, 0) << row.command << ": " << run.err;
      expectPicture(dir_ / "shared" / row.output, 16, 9);
      spit(dir_ / "shared" / row.output, "previous");
      continue;
    }
    EXPECT_EQ(run.exitCode, 2) << row.command << ": " << run.err;
    EXPECT_TRUE(says(run.err, *row.says)) << row.command << " said: " << run.err;
    EXPECT_EQ(run.err.find("renderer"), std::string::npos) << row.command << " drew: " << run.err;
    EXPECT_EQ(slurp(dir_ / "shared" / row.output), "previous") << row.command;
  }
  EXPECT_EQ(left(dir_ / "shared"), (std::vector<std::string>{"lure.png", "new.png", "nobodys.png", "roots.png"}));
  EXPECT_TRUE(fs::is_symlink(dir_ / "shared" / "lure.png"));
}

// The help of both commands that write pictures names standard output and the
// read-only rule.
TEST_F(Output, HelpSaysStandardOutputAndTheReadOnlyRule) {
  const char* const readOnly = "a file or folder that grants write permission to nobody is read-only, even for root";
  struct Row {
    const char* program;
    const char* standardOutput;
  };
  const Row rows[] = {{HOLLOW_STILL, "'-' (or /dev/stdout, /dev/fd/N) is standard output"},
                      {HOLLOW_STITCH, "'-' is standard output"}};
  for (const Row& row : rows) {
    StillRun help = run(row.program, {"--help"});
    EXPECT_EQ(help.exitCode, 0) << row.program;
    // The help's lines are wrapped: compare its words.
    std::string words;
    for (char c : help.out) {
      const bool space = c == ' ' || c == '\n';
      if (!space) words += c;
      else if (!words.empty() && words.back() != ' ') words += ' ';
    }
    for (const char* text : {row.standardOutput, readOnly})
      EXPECT_NE(words.find(text), std::string::npos) << row.program << ": " << text << " in:\n" << help.out;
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
