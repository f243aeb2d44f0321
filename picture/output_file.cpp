#include "output_file.h"

#include <fcntl.h>
#include <limits.h>
#include <pthread.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <thread>

#include "errors.h"

namespace hollow::picture {

namespace {

// The name of the temporary file while it exists. It is set and cleared under
// the lock, so that no file is made or renamed while the signal thread looks;
// a fault handler, which may take no lock, reads it as it stands.
std::mutex temporaryLock;
std::atomic<const char*> liveTemporary{nullptr};
static_assert(std::atomic<const char*>::is_always_lock_free, "a signal handler reads the temporary's name");

// Signals that end the process unless caught, as sent to the whole process
// (by kill, a terminal, a timer or a limit), and those of a fault in the
// thread that raised it; the real-time signals join the first.
constexpr int kSentSignals[] = {SIGHUP,  SIGINT,  SIGQUIT,   SIGUSR1, SIGUSR2, SIGPIPE, SIGALRM, SIGTERM,
                                SIGSTKFLT, SIGXCPU, SIGXFSZ, SIGVTALRM, SIGPROF, SIGIO,   SIGPWR};
constexpr int kFaultSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT, SIGTRAP, SIGSYS};

constexpr int kMaxLinks = 40;  // as the kernel's own limit on following links

// What writeRefusal() answers for a mode with no write permission for anyone.
constexpr int kNoWritePermission = -1;

std::string quoted(const std::string& path) { return "'" + path + "'"; }

std::string folderOf(const std::string& path) {
  size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string nameOf(const std::string& path) {
  size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool ignoredAtStart(int signal) {
  struct sigaction now;
  return sigaction(signal, nullptr, &now) == 0 && now.sa_handler == SIG_IGN;
}

// A fault's handler: only async-signal-safe calls. The handler was reset to
// the default as it was entered, so the signal raised again ends the process.
void removeTemporaryAndRaise(int signal) {
  if (const char* name = liveTemporary.load()) unlink(name);
  raise(signal);
}

// The descriptor that `path` names in this process's own descriptor folder
// (/proc/PID/fd, which /proc/self/fd and /dev/fd lead to), or -1.
int descriptorNamed(const std::string& path) {
  const std::string name = nameOf(path);
  if (name.empty() || name.size() > 9 || name.find_first_not_of("0123456789") != std::string::npos) return -1;
  char folder[PATH_MAX];
  if (!realpath(folderOf(path).c_str(), folder)) return -1;
  if (folder != "/proc/" + std::to_string(getpid()) + "/fd") return -1;
  return std::atoi(name.c_str());
}

struct Target {
  std::string path;     // the file, with every symbolic link at its end followed
  int descriptor = -1;  // or the process's own descriptor it names
};

// The path with every symbolic link at its end followed; a link to nothing
// gives the file it would make.
Target followLinks(const std::string& path) {
  std::string at = path;
  for (int hops = 0; hops <= kMaxLinks; ++hops) {
    if (int descriptor = descriptorNamed(at); descriptor >= 0) return {at, descriptor};
    struct stat s;
    if (lstat(at.c_str(), &s) != 0) {
      if (errno == ENOENT) return {at};
      throw UsageError("cannot write " + quoted(path) + ": " + std::strerror(errno));
    }
    if (!S_ISLNK(s.st_mode)) return {at};
    char link[PATH_MAX];
    ssize_t length = readlink(at.c_str(), link, sizeof link - 1);
    if (length < 0) throw UsageError("cannot follow the link " + quoted(at) + ": " + std::strerror(errno));
    std::string next(link, static_cast<size_t>(length));
    at = next[0] == '/' ? next : folderOf(at) + "/" + next;
  }
  throw UsageError("cannot write " + quoted(path) + ": " + std::strerror(ELOOP));
}

// Whether a file, device or folder with this mode may be written: 0, or
// kNoWritePermission, or the system's reason. The one rule on read-only
// targets: a mode that grants write permission to nobody is read-only, even
// for the superuser, whom the system's check would let through; otherwise
// that check decides. `how` is W_OK, and X_OK with it for a folder.
int writeRefusal(const std::string& path, mode_t mode, int how) {
  if ((mode & 0222) == 0) return kNoWritePermission;
  return access(path.c_str(), how) == 0 ? 0 : errno;
}

// The folder must exist and take new files.
void checkFolder(const std::string& path, const std::string& folder) {
  struct stat s;
  if (stat(folder.c_str(), &s) != 0) {
    if (errno == ENOENT) throw UsageError("cannot write " + quoted(path) + ": the folder " + quoted(folder) + " does not exist");
    throw UsageError("cannot write " + quoted(path) + ": " + std::strerror(errno));
  }
  if (!S_ISDIR(s.st_mode)) throw UsageError("cannot write " + quoted(path) + ": " + quoted(folder) + " is not a folder");
  const int refusal = writeRefusal(folder, s.st_mode, W_OK | X_OK);
  if (refusal == kNoWritePermission)
    throw UsageError("cannot write " + quoted(path) + ": the folder " + quoted(folder) +
                     " is read-only; make it writable or choose another --output");
  if (refusal)
    throw UsageError("cannot write " + quoted(path) + ": cannot make files in the folder " + quoted(folder) + ": " +
                     std::strerror(refusal));
}

// A file or a device to be written: it must not be read-only.
void checkWritable(const std::string& path, const std::string& target, mode_t mode) {
  const int refusal = writeRefusal(target, mode, W_OK);
  if (refusal == kNoWritePermission)
    throw UsageError(quoted(path) + " is read-only; make it writable or choose another --output");
  if (refusal) throw UsageError("cannot write " + quoted(path) + ": " + std::strerror(refusal));
}

}  // namespace

void removeTemporaryOnTermination() {
  sigset_t sent;
  sigemptyset(&sent);
  for (int signal : kSentSignals)
    if (!ignoredAtStart(signal)) sigaddset(&sent, signal);
  for (int signal = SIGRTMIN; signal <= SIGRTMAX; ++signal)
    if (!ignoredAtStart(signal)) sigaddset(&sent, signal);
  pthread_sigmask(SIG_BLOCK, &sent, nullptr);
  std::thread([sent] {
    int received = 0;
    while (sigwait(&sent, &received) != 0) {
    }
    // The lock stays held: no new temporary can appear before the end.
    temporaryLock.lock();
    if (const char* name = liveTemporary.load()) unlink(name);
    ::signal(received, SIG_DFL);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, received);
    pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
    raise(received);
  }).detach();

  struct sigaction fault = {};
  fault.sa_handler = removeTemporaryAndRaise;
  fault.sa_flags = SA_RESETHAND | SA_NODEFER;
  sigemptyset(&fault.sa_mask);
  for (int signal : kFaultSignals)
    if (!ignoredAtStart(signal)) sigaction(signal, &fault, nullptr);
}

OutputFile::OutputFile(const std::string& path)
    : path_(path), name_(path == kStandardOutputPath ? "standard output" : path) {
  if (path == kStandardOutputPath) {
    useDescriptor(STDOUT_FILENO);
    return;
  }
  if (path.back() == '/')
    throw UsageError("--output " + quoted(path) + " ends in a slash, so it names a folder; give a file name, such as " +
                     quoted(path + "picture.png"));
  const Target target = followLinks(path);
  target_ = target.path;
  if (target.descriptor >= 0) {
    useDescriptor(target.descriptor);
    return;
  }
  struct stat s;
  if (stat(target_.c_str(), &s) != 0) {
    if (errno != ENOENT) throw UsageError("cannot write " + quoted(path) + ": " + std::strerror(errno));
    checkFolder(path, folderOf(target_));
    mode_t mask = umask(0);
    umask(mask);
    mode_ = 0666 & ~mask;
    return;
  }
  if (S_ISDIR(s.st_mode))
    throw UsageError("--output " + quoted(path) + " is a folder; give a file name inside it, such as " +
                     quoted(path + "/picture.png"));
  if (S_ISCHR(s.st_mode) || S_ISBLK(s.st_mode) || S_ISFIFO(s.st_mode)) {
    checkWritable(path, target_, s.st_mode);
    inPlace_ = true;
    return;
  }
  if (!S_ISREG(s.st_mode)) throw UsageError("cannot write " + quoted(path) + ": it is neither a file, a device nor a FIFO");
  checkWritable(path, target_, s.st_mode);
  checkFolder(path, folderOf(target_));
  mode_ = s.st_mode & 07777;
}

void OutputFile::useDescriptor(int fd) {
  descriptor_ = fd;
  inPlace_ = true;
  const std::string number = std::to_string(fd);
  struct stat s;
  if (fstat(fd, &s) != 0) throw UsageError("cannot write " + named() + ": descriptor " + number + " is not open");
  if ((fcntl(fd, F_GETFL) & O_ACCMODE) == O_RDONLY)
    throw UsageError("cannot write " + named() + ": descriptor " + number + " is open for reading only");
  if (isatty(fd))
    throw UsageError(named() + " is a terminal, where a PNG helps nobody; redirect it to a file or a program, or " +
                     "give --output FILE");
  // Progress goes to stderr: sharing a file or a pipe with it would mix its
  // lines into the picture. A sink such as /dev/null takes both harmlessly.
  struct stat err;
  if (!S_ISCHR(s.st_mode) && fstat(STDERR_FILENO, &err) == 0 && err.st_dev == s.st_dev && err.st_ino == s.st_ino)
    throw UsageError(named() + " is where stderr goes too, whose progress lines would be mixed into the picture; " +
                     "send stderr elsewhere (2>FILE)");
}

std::string OutputFile::named() const { return path_ == kStandardOutputPath ? name_ : quoted(path_); }

OutputFile::~OutputFile() {
  if (stream_) std::fclose(stream_);
  std::lock_guard<std::mutex> hold(temporaryLock);
  if (!temporary_.empty() && liveTemporary.load() == temporary_.c_str()) liveTemporary = nullptr;
  if (!temporary_.empty() && !committed_) unlink(temporary_.c_str());
}

void OutputFile::fail(int error) const { throw Failure("cannot write " + named() + ": " + std::strerror(error)); }

FILE* OutputFile::open() {
  int fd = -1;
  if (descriptor_ >= 0) {
    // A copy of the descriptor shares its position and its append flag.
    fd = fcntl(descriptor_, F_DUPFD_CLOEXEC, 0);
  } else if (inPlace_) {
    fd = ::open(target_.c_str(), O_WRONLY | O_CLOEXEC);
  } else {
    std::string name = folderOf(target_) + "/." + nameOf(target_) + ".XXXXXX";
    std::lock_guard<std::mutex> hold(temporaryLock);
    fd = mkostemp(name.data(), O_CLOEXEC);
    if (fd >= 0) {
      temporary_ = name;
      liveTemporary = temporary_.c_str();
      fchmod(fd, static_cast<mode_t>(mode_));
    }
  }
  if (fd < 0) fail(errno);
  stream_ = fdopen(fd, "wb");
  if (!stream_) {
    int error = errno;
    close(fd);
    fail(error);
  }
  return stream_;
}

void OutputFile::commit() {
  FILE* stream = stream_;
  stream_ = nullptr;
  if (std::fflush(stream) != 0) {
    int error = errno;
    std::fclose(stream);
    fail(error);
  }
  // A device, a FIFO or a descriptor's stream cannot be synced; a file must be
  // on disk before it replaces the old one.
  if (!inPlace_ && fsync(fileno(stream)) != 0) {
    int error = errno;
    std::fclose(stream);
    fail(error);
  }
  if (std::fclose(stream) != 0) fail(errno);
  if (inPlace_) return;
  std::lock_guard<std::mutex> hold(temporaryLock);
  if (rename(temporary_.c_str(), target_.c_str()) != 0) fail(errno);
  committed_ = true;
  liveTemporary = nullptr;
}

}  // namespace hollow::picture
