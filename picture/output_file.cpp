#include "output_file.h"

#include <fcntl.h>
#include <limits.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <mutex>
#include <thread>

#include "errors.h"

namespace hollow::picture {

namespace {

// The temporary file the signal thread removes; guarded by its lock, so that
// no file is made or renamed while the thread looks.
std::mutex temporaryLock;
std::string* liveTemporary = nullptr;

constexpr int kTerminationSignals[] = {SIGINT, SIGTERM, SIGHUP};
constexpr int kMaxLinks = 40;  // as the kernel's own limit on following links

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

// The path with every symbolic link at its end followed; a link to nothing
// gives the file it would make.
std::string followLinks(const std::string& path) {
  std::string at = path;
  for (int hops = 0; hops <= kMaxLinks; ++hops) {
    struct stat s;
    if (lstat(at.c_str(), &s) != 0) {
      if (errno == ENOENT) return at;
      throw UsageError("cannot write " + quoted(path) + ": " + std::strerror(errno));
    }
    if (!S_ISLNK(s.st_mode)) return at;
    char link[PATH_MAX];
    ssize_t length = readlink(at.c_str(), link, sizeof link - 1);
    if (length < 0) throw UsageError("cannot follow the link " + quoted(at) + ": " + std::strerror(errno));
    std::string next(link, static_cast<size_t>(length));
    at = next[0] == '/' ? next : folderOf(at) + "/" + next;
  }
  throw UsageError("cannot write " + quoted(path) + ": " + std::strerror(ELOOP));
}

// The folder must exist and take new files.
void checkFolder(const std::string& path, const std::string& folder) {
  struct stat s;
  if (stat(folder.c_str(), &s) != 0) {
    if (errno == ENOENT) throw UsageError("cannot write " + quoted(path) + ": the folder " + quoted(folder) + " does not exist");
    throw UsageError("cannot write " + quoted(path) + ": " + std::strerror(errno));
  }
  if (!S_ISDIR(s.st_mode)) throw UsageError("cannot write " + quoted(path) + ": " + quoted(folder) + " is not a folder");
  if (access(folder.c_str(), W_OK | X_OK) != 0)
    throw UsageError("cannot write " + quoted(path) + ": cannot make files in the folder " + quoted(folder) + ": " +
                     std::strerror(errno));
}

}  // namespace

void removeTemporaryOnTermination() {
  sigset_t set;
  sigemptyset(&set);
  for (int termination : kTerminationSignals) sigaddset(&set, termination);
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
  std::thread([set] {
    int received = 0;
    while (sigwait(&set, &received) != 0) {
    }
    // The lock stays held: no new temporary can appear before the end.
    temporaryLock.lock();
    if (liveTemporary) unlink(liveTemporary->c_str());
    ::signal(received, SIG_DFL);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, received);
    pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
    raise(received);
  }).detach();
  // A reader that goes away is a write error to report, not a silent end.
  ::signal(SIGPIPE, SIG_IGN);
}

OutputFile::OutputFile(const std::string& path) : path_(path) {
  if (path.back() == '/')
    throw UsageError("--output " + quoted(path) + " ends in a slash, so it names a folder; give a file name, such as " +
                     quoted(path + "picture.png"));
  target_ = followLinks(path);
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
    if (access(target_.c_str(), W_OK) != 0) throw UsageError("cannot write " + quoted(path) + ": " + std::strerror(errno));
    inPlace_ = true;
    return;
  }
  if (!S_ISREG(s.st_mode)) throw UsageError("cannot write " + quoted(path) + ": it is neither a file, a device nor a FIFO");
  // Write permission, not the superuser's power to ignore it, decides.
  if (access(target_.c_str(), W_OK) != 0 || (s.st_mode & 0222) == 0)
    throw UsageError(quoted(path) + " is read-only; make it writable or choose another --output");
  checkFolder(path, folderOf(target_));
  mode_ = s.st_mode & 07777;
}

OutputFile::~OutputFile() {
  if (stream_) std::fclose(stream_);
  std::lock_guard<std::mutex> hold(temporaryLock);
  if (!temporary_.empty() && !committed_) unlink(temporary_.c_str());
  if (liveTemporary == &temporary_) liveTemporary = nullptr;
}

void OutputFile::fail(int error) const {
  throw Failure("cannot write " + quoted(path_) + ": " + std::strerror(error));
}

FILE* OutputFile::open() {
  int fd = -1;
  if (inPlace_) {
    fd = ::open(target_.c_str(), O_WRONLY | O_CLOEXEC);
  } else {
    std::string name = folderOf(target_) + "/." + nameOf(target_) + ".XXXXXX";
    std::lock_guard<std::mutex> hold(temporaryLock);
    fd = mkostemp(name.data(), O_CLOEXEC);
    if (fd >= 0) {
      temporary_ = name;
      liveTemporary = &temporary_;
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
  // A device or a FIFO cannot be synced; a file must be on disk before it replaces the old one.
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
