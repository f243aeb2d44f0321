#include "program_run.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <stdexcept>

extern char** environ;

namespace hollow::poster {

namespace {

// A descriptor closed however the run ends.
struct Descriptor {
  int fd = -1;
  ~Descriptor() { reset(); }
  void reset() {
    if (fd >= 0) close(fd);
    fd = -1;
  }
};

struct Pipe {
  Descriptor read, write;
  Pipe() {
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0)
      throw std::runtime_error(std::string("cannot make a pipe: ") + std::strerror(errno));
    read.fd = ends[0];
    write.fd = ends[1];
  }
};

// posix_spawn's settings, freed however the run ends.
struct SpawnSettings {
  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attributes;
  SpawnSettings() {
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attributes);
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK);
  }
  ~SpawnSettings() {
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
  }
};

// Reads what the child writes and writes it its input, until both output
// pipes are at their end; the input pipe is closed once written or refused.
void exchange(Descriptor& input, const std::string* text, Descriptor& out, std::string& outText, Descriptor& err,
              std::string& errText) {
  size_t written = 0;
  if (input.fd >= 0) fcntl(input.fd, F_SETFL, fcntl(input.fd, F_GETFL) | O_NONBLOCK);
  char buffer[65536];
  for (;;) {
    pollfd fds[3];
    int count = 0;
    Descriptor* owners[3];
    std::string* into[3];
    auto watch = [&](Descriptor& d, short events, std::string* text) {
      if (d.fd < 0) return;
      fds[count] = {d.fd, events, 0};
      owners[count] = &d;
      into[count++] = text;
    };
    watch(out, POLLIN, &outText);
    watch(err, POLLIN, &errText);
    watch(input, POLLOUT, nullptr);
    if (count == 0) return;
    if (poll(fds, count, -1) < 0) {
      if (errno == EINTR) continue;
      throw std::runtime_error(std::string("cannot wait for a program's output: ") + std::strerror(errno));
    }
    for (int i = 0; i < count; ++i) {
      if (!fds[i].revents) continue;
      if (!into[i]) {
        // The input: write what is left; a child that stops reading closes it.
        const ssize_t n = write(owners[i]->fd, text->data() + written, text->size() - written);
        if (n > 0) written += static_cast<size_t>(n);
        if ((n < 0 && errno != EAGAIN && errno != EINTR) || written == text->size()) owners[i]->reset();
        continue;
      }
      const ssize_t n = read(owners[i]->fd, buffer, sizeof buffer);
      if (n > 0)
        into[i]->append(buffer, static_cast<size_t>(n));
      else if (n == 0 || (errno != EINTR && errno != EAGAIN))
        owners[i]->reset();
    }
  }
}

}  // namespace

std::string Finished::firstErrorLine() const { return err.substr(0, err.find('\n')); }

std::string Finished::said() const {
  const std::string line = firstErrorLine();
  return line.empty() ? ending() : line;
}

std::string Finished::ending() const {
  if (!ran()) return std::strerror(spawnError);
  if (exitCode >= 0) return "exit " + std::to_string(exitCode);
  return "signal " + std::to_string(signal) + " (" + strsignal(signal) + ")";
}

Finished runProgram(const std::vector<std::string>& argv, const Streams& streams) {
  Finished finished;
  std::vector<char*> arguments;
  for (const std::string& a : argv) arguments.push_back(const_cast<char*>(a.c_str()));
  arguments.push_back(nullptr);

  SpawnSettings spawn;
  Descriptor input, out, err;
  std::unique_ptr<Pipe> inputPipe, outPipe, errPipe;
  if (streams.input) {
    inputPipe = std::make_unique<Pipe>();
    posix_spawn_file_actions_adddup2(&spawn.actions, inputPipe->read.fd, STDIN_FILENO);
  } else {
    posix_spawn_file_actions_addopen(&spawn.actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  }
  if (streams.captureOut) {
    outPipe = std::make_unique<Pipe>();
    posix_spawn_file_actions_adddup2(&spawn.actions, outPipe->write.fd, STDOUT_FILENO);
  }
  if (streams.captureErr) {
    errPipe = std::make_unique<Pipe>();
    posix_spawn_file_actions_adddup2(&spawn.actions, errPipe->write.fd, STDERR_FILENO);
  }
  pid_t pid = 0;
  const bool searched = argv.front().find('/') == std::string::npos;
  const int started =
      searched ? posix_spawnp(&pid, arguments[0], &spawn.actions, &spawn.attributes, arguments.data(), environ)
               : posix_spawn(&pid, arguments[0], &spawn.actions, &spawn.attributes, arguments.data(), environ);
  if (started != 0) {
    finished.spawnError = started;
    return finished;
  }
  // This process keeps only its own ends.
  if (inputPipe) {
    inputPipe->read.reset();
    input.fd = inputPipe->write.fd;
    inputPipe->write.fd = -1;
  }
  if (outPipe) {
    outPipe->write.reset();
    out.fd = outPipe->read.fd;
    outPipe->read.fd = -1;
  }
  if (errPipe) {
    errPipe->write.reset();
    err.fd = errPipe->read.fd;
    errPipe->read.fd = -1;
  }
  exchange(input, streams.input, out, finished.out, err, finished.err);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0)
    if (errno != EINTR) throw std::runtime_error(std::string("cannot wait for a program: ") + std::strerror(errno));
  if (WIFEXITED(status)) finished.exitCode = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) finished.signal = WTERMSIG(status);
  return finished;
}

std::string findProgram(const std::string& name) {
  if (name.find('/') != std::string::npos) return access(name.c_str(), X_OK) == 0 ? name : "";
  const char* path = std::getenv("PATH");
  std::string folders = path ? path : "/usr/bin:/bin";
  size_t from = 0;
  for (;;) {
    const size_t colon = folders.find(':', from);
    std::string folder = folders.substr(from, colon == std::string::npos ? std::string::npos : colon - from);
    if (folder.empty()) folder = ".";
    const std::string candidate = folder + "/" + name;
    struct stat s;
    if (stat(candidate.c_str(), &s) == 0 && S_ISREG(s.st_mode) && access(candidate.c_str(), X_OK) == 0)
      return candidate;
    if (colon == std::string::npos) return "";
    from = colon + 1;
  }
}

}  // namespace hollow::poster
