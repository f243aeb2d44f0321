// The still renderer run as a user runs it, in a folder of its own: its exit,
// its output on stdout and stderr, and what it left in the folder.
#pragma once

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace hollow::test {

namespace fs = std::filesystem;

struct StillRun {
  int exitCode = -1;  // -1 when a signal ended it
  int signal = 0;
  std::string out, err;
  long maxResidentKb = 0;  // the most memory it held (ru_maxrss of the child alone)
  double seconds = 0;      // from its start to its end
};

inline std::string slurp(const fs::path& path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

inline void spit(const fs::path& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

// A command line's arguments as a message shows them: each one quoted.
inline std::string quotedArguments(const std::vector<std::string>& arguments) {
  std::string text;
  for (const std::string& a : arguments) text += "'" + a + "' ";
  return text;
}

// A still (or another of the project's commands) started in the background;
// ended and collected by wait().
class StartedStill {
 public:
  // Runs `program` in `folder`, its stdout and stderr kept in `logs` under
  // `name`, with at most `openFiles` descriptors (0: as inherited).
  StartedStill(const fs::path& folder, const fs::path& logs, const std::vector<std::string>& arguments,
               const std::string& name, const std::vector<std::string>& environment = {},
               const char* program = HOLLOW_STILL, rlim_t openFiles = 0)
      : out_(logs / (name + ".stdout")), err_(logs / (name + ".stderr")), start_(std::chrono::steady_clock::now()) {
    pid_ = fork();
    if (pid_ == 0) {
      if (chdir(folder.c_str()) != 0) _exit(126);
      for (const std::string& setting : environment) putenv(const_cast<char*>(setting.c_str()));
      if (!freopen(out_.c_str(), "w", stdout) || !freopen(err_.c_str(), "w", stderr)) _exit(126);
      const rlimit limit{openFiles, openFiles};
      if (openFiles && setrlimit(RLIMIT_NOFILE, &limit) != 0) _exit(126);
      std::vector<char*> argv{const_cast<char*>(program)};
      for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
      argv.push_back(nullptr);
      execv(program, argv.data());
      _exit(127);
    }
  }
  pid_t pid() const { return pid_; }
  std::string err() const { return slurp(err_); }
  // Waits up to `seconds` for `text` on its stderr; false if it ends first or the time runs out.
  bool waitForStderr(const std::string& text, double seconds) const {
    auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < end) {
      if (err().find(text) != std::string::npos) return true;
      siginfo_t info{};
      if (waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT) != 0 || info.si_pid != 0)
        return err().find(text) != std::string::npos;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
  }
  StillRun wait() {
    int status = 0;
    rusage usage{};
    wait4(pid_, &status, 0, &usage);
    StillRun run;
    run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
    run.maxResidentKb = usage.ru_maxrss;
    if (WIFEXITED(status)) run.exitCode = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) run.signal = WTERMSIG(status);
    run.out = slurp(out_);
    run.err = slurp(err_);
    fs::remove(out_);
    fs::remove(err_);
    return run;
  }

 private:
  fs::path out_, err_;
  std::chrono::steady_clock::time_point start_;
  pid_t pid_;
};

// A fresh folder for each test (dir_, where the still runs), its runs' stdout
// and stderr beside it, all removed after the test.
class StillFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/hollow-still-test-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    root_ = pattern;
    dir_ = root_ / "work";
    logs_ = root_ / "logs";
    fs::create_directory(dir_);
    fs::create_directory(logs_);
  }
  void TearDown() override {
    std::error_code ignored;
    for (const auto& entry : fs::recursive_directory_iterator(root_, ignored))
      if (entry.is_directory()) fs::permissions(entry.path(), fs::perms::owner_all, fs::perm_options::add, ignored);
    fs::remove_all(root_, ignored);
  }

  StillRun still(const std::vector<std::string>& arguments, const std::vector<std::string>& environment = {}) const {
    return start(arguments, "run", environment).wait();
  }
  StartedStill start(const std::vector<std::string>& arguments, const std::string& name = "run",
                     const std::vector<std::string>& environment = {}) const {
    return StartedStill(dir_, logs_, arguments, name, environment);
  }
  // Another of the project's commands, run the same way.
  StillRun run(const char* program, const std::vector<std::string>& arguments) const {
    return StartedStill(dir_, logs_, arguments, "run", {}, program).wait();
  }
  // What is in a folder (the still's own by default), sorted.
  std::vector<std::string> left(const fs::path& folder = {}) const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder.empty() ? dir_ : folder))
      names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }
  fs::path root_, dir_, logs_;
};

inline bool isRoot() { return geteuid() == 0; }

// A refused command line: exit 2, "hollow-still: " and the reason first, then
// the hint to --help and nothing more, nothing on stdout.
inline void expectRefused(const StillRun& run, const std::string& says, const std::string& what) {
  EXPECT_EQ(run.exitCode, 2) << what;
  EXPECT_EQ(run.err.rfind("hollow-still: " + says, 0), 0u) << what << " said: " << run.err;
  EXPECT_NE(run.err.find("\nTry 'hollow-still --help'.\n"), std::string::npos) << what << " said: " << run.err;
  EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 2) << what << " said: " << run.err;
  EXPECT_TRUE(run.out.empty()) << what << " printed: " << run.out;
}

}  // namespace hollow::test
