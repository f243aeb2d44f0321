// A command's set-up and how its work ends, each case in a child process of
// its own (the set-up changes the whole process): the standard descriptors
// filled in where they were closed, the live temporary removed by whatever
// ends the command, and memory that runs out said as such, wherever it does.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <limits>
#include <new>
#include <stdexcept>
#include <string>
#include <thread>

#include "command_messages.h"
#include "ending_signals.h"
#include "errors.h"
#include "exit_status.h"
#include "message_form.h"
#include "set_up.h"
#include "standard_streams.h"

namespace {

using namespace hollow::command;

struct Ended {
  int exitCode = -1;  // -1 when a signal ended it
  int signal = 0;
  std::string err;
};

// Runs `body` in a child whose stderr is kept; the child exits with what
// `body` returns.
Ended inChild(const std::function<int()>& body) {
  char errName[] = "/tmp/hollow-set-up-test-XXXXXX";
  const int err = mkstemp(errName);
  EXPECT_GE(err, 0);
  const pid_t child = fork();
  if (child == 0) {
    // The signals that dump core would leave a core file in the test's folder.
    const rlimit noCore{0, 0};
    setrlimit(RLIMIT_CORE, &noCore);
    dup2(err, STDERR_FILENO);
    close(err);
    _exit(body());
  }
  int status = 0;
  waitpid(child, &status, 0);
  Ended ended;
  if (WIFEXITED(status)) ended.exitCode = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) ended.signal = WTERMSIG(status);
  char buffer[4096];
  lseek(err, 0, SEEK_SET);
  for (ssize_t n; (n = read(err, buffer, sizeof buffer)) > 0;) ended.err.append(buffer, static_cast<size_t>(n));
  close(err);
  unlink(errName);
  return ended;
}

// The argument that makes this program act one of kEnds.
constexpr char kActAnEnd[] = "--act-an-end";

void liveNow(const char* path) {
  TemporaryChange change;
  change.now(path);
}

void throwBadAlloc() { throw std::bad_alloc(); }

// Calls `f` where no exception may leave: one that does ends the process
// there and then, unwound by nobody.
void endsWithin(void (*f)()) noexcept { f(); }

// A file made to stand for the live temporary, named while it is live.
class LiveTemporary : public ::testing::Test {
 protected:
  void SetUp() override {
    const int fd = mkstemp(path_);
    ASSERT_GE(fd, 0);
    close(fd);
  }
  void TearDown() override { unlink(path_); }
  bool exists() const { return access(path_, F_OK) == 0; }
  // In the child: this file is the live temporary.
  void makeLive() { liveNow(path_); }
  char path_[64] = "/tmp/hollow-live-temporary-XXXXXX";
};

// However a command ends, the live temporary is gone, and the end is what it
// would have been: memory that cannot be had is "out of memory" and exit 1,
// wherever nobody caught it; any other exception nobody caught is an abort; a
// signal ends it as that signal. Each end is acted by this program started
// again as a command of its own (see main), with no handler above it.
struct End {
  const char* name;
  void (*act)();  // after the set-up, with the temporary live
  int exitCode, signal;
  bool outOfMemory;  // it says so
};
const End kEnds[] = {
    {"bad_alloc-in-main", [] { throw std::bad_alloc(); }, kExitFailure, 0, true},
    {"bad_alloc-in-a-thread", [] { std::thread([] { throw std::bad_alloc(); }).join(); }, kExitFailure, 0, true},
    {"bad_alloc-where-nothing-may-throw", [] { endsWithin(throwBadAlloc); }, kExitFailure, 0, true},
    {"an-allocation-no-machine-meets",
     [] {
       static void* volatile kept;
       kept = ::operator new(std::numeric_limits<size_t>::max() / 2);
     },
     kExitFailure, 0, true},
    {"another-exception", [] { throw std::runtime_error("not memory"); }, -1, SIGABRT, false},
    {"a-signal-sent-from-outside",
     [] {
       kill(getpid(), SIGTERM);
       pause();
     },
     -1, SIGTERM, false},
    {"a-fault", [] { raise(SIGSEGV); }, -1, SIGSEGV, false},
};

TEST_F(LiveTemporary, EveryEndRemovesItAndEndsAsItShould) {
  for (const End& end : kEnds) {
    ASSERT_TRUE(exists()) << end.name;
    const Ended ended = inChild([&] {
      execl("/proc/self/exe", "set_up_test", kActAnEnd, end.name, path_, static_cast<char*>(nullptr));
      return 127;
    });
    EXPECT_EQ(ended.exitCode, end.exitCode) << end.name << ": " << ended.err;
    EXPECT_EQ(ended.signal, end.signal) << end.name << ": " << ended.err;
    EXPECT_EQ(ended.err == "prog: out of memory\n", end.outOfMemory) << end.name << ": " << ended.err;
    EXPECT_FALSE(exists()) << end.name << ": the temporary was left";
    // The next end needs its file again.
    close(open(path_, O_CREAT | O_WRONLY, 0600));
  }
}

// Once the temporary is none (renamed into place), a signal leaves the file.
TEST_F(LiveTemporary, NoneLeavesTheFileToASignal) {
  const Ended ended = inChild([&] {
    setUp("prog");
    makeLive();
    {
      TemporaryChange change;
      change.none();
    }
    kill(getpid(), SIGTERM);
    pause();
    return 99;
  });
  EXPECT_EQ(ended.signal, SIGTERM);
  EXPECT_TRUE(exists());
}

// The work's own end: a bad_alloc within runCommand is out of memory, 1;
// a Failure is its message, 1; a UsageError its message and the hint, 2.
TEST(RunCommand, TurnsHowTheWorkEndedIntoItsStatus) {
  struct Row {
    const char* end;
    std::function<void()> work;
    int exitCode;
    std::string err;
  };
  const Row rows[] = {
      {"done", [] {}, kExitDone, ""},
      {"a bad_alloc", [] { throw std::bad_alloc(); }, kExitFailure, "prog: out of memory\n"},
      {"a failure", [] { throw Failure("the disk is on fire"); }, kExitFailure, "prog: the disk is on fire\n"},
      {"a usage error", [] { throw UsageError("no such size"); }, kExitUsage,
       "prog: no such size\nTry 'prog --help'.\n"},
  };
  for (const Row& row : rows) {
    const Ended ended = inChild([&] { return runCommand("prog", row.work); });
    EXPECT_EQ(ended.exitCode, row.exitCode) << row.end;
    EXPECT_EQ(ended.err, row.err) << row.end;
  }
  EXPECT_TRUE(hollow::test::says("prog: out of memory\n", kOutOfMemory));
}

// Each standard descriptor closed at start is /dev/null opened in the mode
// contrary to its use, so that a stray use fails; an open one is left as it
// was, and only the closed ones are said to have been.
TEST(StandardDescriptors, ClosedOnesAreFilledInTheContraryMode) {
  struct Row {
    int fd;
    int mode;  // what it is opened as
  };
  const Row rows[] = {{STDIN_FILENO, O_WRONLY}, {STDOUT_FILENO, O_RDONLY}, {STDERR_FILENO, O_RDONLY}};
  for (const Row& row : rows) {
    // The child says what it found by its exit status: 0 all as expected.
    const Ended ended = inChild([&] {
      close(row.fd);
      setUp("prog");
      const int flags = fcntl(row.fd, F_GETFL);
      if (flags == -1 || (flags & O_ACCMODE) != row.mode) return 1;
      char target[64] = {};
      if (readlink(("/proc/self/fd/" + std::to_string(row.fd)).c_str(), target, sizeof target - 1) < 0 ||
          std::string(target) != "/dev/null")
        return 2;
      for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd)
        if (closedAtStart(fd) != (fd == row.fd)) return 3;
      // A stray use fails.
      char byte = 'x';
      if (row.mode == O_WRONLY ? read(row.fd, &byte, 1) != -1 : write(row.fd, &byte, 1) != -1) return 4;
      return 0;
    });
    EXPECT_EQ(ended.exitCode, 0) << "descriptor " << row.fd;
  }
}

}  // namespace

// "--act-an-end NAME FILE": the command that ends as kEnds' NAME, FILE its
// live temporary; else the tests.
int main(int argc, char** argv) {
  if (argc == 4 && std::string(argv[1]) == kActAnEnd) {
    static std::string temporary = argv[3];
    for (const End& end : kEnds) {
      if (end.name != std::string(argv[2])) continue;
      setUp("prog");
      liveNow(temporary.c_str());
      end.act();
      return 99;
    }
    return 98;
  }
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
