#include "output_file.h"

#include <fcntl.h>
#include <limits.h>
#include <linux/capability.h>
#include <linux/magic.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>

#include "ending_signals.h"
#include "errors.h"
#include "picture_messages.h"
#include "standard_streams.h"

namespace hollow::picture {

namespace {

using command::fill;
using command::TemporaryChange;
using command::UsageError;

constexpr int kMaxLinks = 40;  // as the kernel's own limit on following links

// What writeRefusal() answers for a mode with no write permission for anyone.
constexpr int kNoWritePermission = -1;

// The temporary is ".NAME" and mkostemp's six letters: hidden, and beside
// the target, so that the rename stays within one file system.
constexpr char kTemporaryPrefix[] = ".";
constexpr char kTemporarySuffix[] = ".XXXXXX";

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

// The thread group of the task whose folder (/proc/ID) this is, or -1.
long threadGroupOf(const std::string& taskFolder) {
  std::ifstream status(taskFolder + "/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind("Tgid:", 0) == 0) return std::strtol(line.c_str() + 5, nullptr, 10);
  return -1;
}

// The descriptor that `path` names when it is an entry of a descriptor folder
// of this process on /proc, however the folder is spelled (/dev/fd,
// /proc/self/fd, /proc/thread-self/fd, /proc/PID/task/TID/fd, /proc/TID/fd,
// or a link to any of them), else -1. The threads of a process share its
// descriptors, so each one's folder lists the same.
int ownDescriptorNamed(const std::string& path) {
  const std::string name = nameOf(path);
  if (name.empty() || name.size() > 9 || name.find_first_not_of("0123456789") != std::string::npos) return -1;
  char resolved[PATH_MAX];
  if (!realpath(folderOf(path).c_str(), resolved)) return -1;
  const std::string folder = resolved;
  struct statfs system;
  if (statfs(folder.c_str(), &system) != 0 || system.f_type != PROC_SUPER_MAGIC) return -1;
  if (nameOf(folder) != "fd" || threadGroupOf(folderOf(folder)) != getpid()) return -1;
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
    if (int descriptor = ownDescriptorNamed(at); descriptor >= 0) return {at, descriptor};
    struct stat s;
    if (lstat(at.c_str(), &s) != 0) {
      if (errno == ENOENT) return {at};
      throw UsageError(fill(kCannotWrite, {quoted(path), std::strerror(errno)}));
    }
    if (!S_ISLNK(s.st_mode)) return {at};
    // Another user's link in a folder anyone may add to and only owners may
    // clear (as /tmp) is followed by nobody else, as the system's own
    // protection of such links has it: it could lead anywhere.
    struct stat folder;
    if (stat(folderOf(at).c_str(), &folder) == 0 && (folder.st_mode & S_ISVTX) && (folder.st_mode & S_IWOTH) &&
        s.st_uid != geteuid() && s.st_uid != folder.st_uid)
      throw UsageError(fill(kOthersLinkInStickyFolder, {quoted(path), at, folderOf(at)}));
    char link[PATH_MAX];
    ssize_t length = readlink(at.c_str(), link, sizeof link - 1);
    if (length < 0) throw UsageError(fill(kCannotFollowLink, {at, std::strerror(errno)}));
    std::string next(link, static_cast<size_t>(length));
    at = next[0] == '/' ? next : folderOf(at) + "/" + next;
  }
  throw UsageError(fill(kCannotWrite, {quoted(path), std::strerror(ELOOP)}));
}

// Whether a file or device with this mode may be written: 0, or
// kNoWritePermission, or the system's reason. The one rule on read-only
// targets: a mode that grants write permission to nobody is read-only, even
// for the superuser, whom the system's check would let through; otherwise
// that check decides.
int writeRefusal(const std::string& path, mode_t mode) {
  if ((mode & 0222) == 0) return kNoWritePermission;
  return access(path.c_str(), W_OK) == 0 ? 0 : errno;
}

// The attribute (chattr) that keeps the entries of a folder, or a file, as
// they are, or null: an immutable one changes not at all, an append-only one
// only grows.
const char* keepingAttribute(const std::string& path) {
  struct statx x;
  if (statx(AT_FDCWD, path.c_str(), 0, STATX_TYPE, &x) != 0) return nullptr;
  const auto has = [&](unsigned long long attribute) {
    return (x.stx_attributes_mask & attribute) && (x.stx_attributes & attribute);
  };
  if (has(STATX_ATTR_IMMUTABLE)) return "immutable";
  if (has(STATX_ATTR_APPEND)) return "append-only";
  return nullptr;
}

// Whether this process may replace files of other users in a sticky folder
// (CAP_FOWNER, which root holds).
bool mayReplaceOthersFiles() {
  __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3] = {};
  if (syscall(SYS_capget, &header, data) != 0) return false;
  return data[CAP_TO_INDEX(CAP_FOWNER)].effective & CAP_TO_MASK(CAP_FOWNER);
}

// The folder must exist and keep the file renamed into it; returns its status.
struct stat checkFolder(const std::string& named, const std::string& folder) {
  struct stat s;
  if (stat(folder.c_str(), &s) != 0) {
    if (errno == ENOENT) throw UsageError(fill(kNoSuchFolder, {named, folder}));
    throw UsageError(fill(kCannotWrite, {named, std::strerror(errno)}));
  }
  if (!S_ISDIR(s.st_mode)) throw UsageError(fill(kNotAFolder, {named, folder}));
  if ((s.st_mode & 0222) == 0) throw UsageError(fill(kReadOnlyFolder, {named, folder}));
  if (const char* attribute = keepingAttribute(folder))
    throw UsageError(fill(kFolderKeepsItsFiles, {named, folder, attribute}));
  return s;
}

// A file or a device to be written: it must not be read-only.
void checkWritable(const std::string& named, const std::string& target, mode_t mode) {
  const int refusal = writeRefusal(target, mode);
  if (refusal == kNoWritePermission) throw UsageError(fill(kReadOnlyFile, {named}));
  if (refusal) throw UsageError(fill(kCannotWrite, {named, std::strerror(refusal)}));
}

}  // namespace

OutputFile::OutputFile(const std::string& path)
    : path_(path), name_(path == kStandardOutputPath ? "standard output" : path) {
  if (path == kStandardOutputPath) {
    useDescriptor(STDOUT_FILENO);
    return;
  }
  if (path.back() == '/') throw UsageError(fill(kEndsInSlash, {path, path + "picture.png"}));
  const Target target = followLinks(path);
  target_ = target.path;
  if (target.descriptor >= 0) {
    useDescriptor(target.descriptor);
    return;
  }
  struct stat s;
  if (stat(target_.c_str(), &s) != 0) {
    if (errno != ENOENT) throw UsageError(fill(kCannotWrite, {named(), std::strerror(errno)}));
    checkFolder(named(), folderOf(target_));
    mode_t mask = umask(0);
    umask(mask);
    mode_ = 0666 & ~mask;
    tryTemporary();
    return;
  }
  if (S_ISDIR(s.st_mode)) throw UsageError(fill(kIsAFolder, {path, path + "/picture.png"}));
  if (S_ISCHR(s.st_mode) || S_ISBLK(s.st_mode) || S_ISFIFO(s.st_mode)) {
    checkWritable(named(), target_, s.st_mode);
    inPlace_ = true;
    return;
  }
  if (!S_ISREG(s.st_mode)) throw UsageError(fill(kNeitherFileNorDevice, {named()}));
  if (const char* attribute = keepingAttribute(target_))
    throw UsageError(fill(kFileCannotBeReplaced, {named(), attribute}));
  checkWritable(named(), target_, s.st_mode);
  const std::string folder = folderOf(target_);
  const struct stat f = checkFolder(named(), folder);
  // In a sticky folder only the file's owner, the folder's and CAP_FOWNER
  // may rename over a file, as the kernel decides at the rename.
  if ((f.st_mode & S_ISVTX) && s.st_uid != geteuid() && f.st_uid != geteuid() && !mayReplaceOthersFiles())
    throw UsageError(fill(kOthersFileInStickyFolder, {named(), folder}));
  mode_ = s.st_mode & 07777;
  tryTemporary();
}

void OutputFile::useDescriptor(int fd) {
  descriptor_ = fd;
  inPlace_ = true;
  const std::string number = std::to_string(fd);
  if (command::closedAtStart(fd)) throw UsageError(fill(kDescriptorClosedAtStart, {named(), number}));
  struct stat s;
  if (fstat(fd, &s) != 0) throw UsageError(fill(kDescriptorNotOpen, {named(), number}));
  if ((fcntl(fd, F_GETFL) & O_ACCMODE) == O_RDONLY) throw UsageError(fill(kDescriptorReadOnly, {named(), number}));
  if (isatty(fd)) throw UsageError(fill(kDescriptorIsATerminal, {named()}));
  // Progress goes to stderr: sharing a file or a pipe with it would mix its
  // lines into the picture. A sink such as /dev/null takes both harmlessly.
  struct stat err;
  if (!S_ISCHR(s.st_mode) && fstat(STDERR_FILENO, &err) == 0 && err.st_dev == s.st_dev && err.st_ino == s.st_ino)
    throw UsageError(fill(kDescriptorIsStderr, {named()}));
}

std::string OutputFile::named() const { return path_ == kStandardOutputPath ? name_ : quoted(path_); }

std::string OutputFile::temporaryPattern() const {
  const std::string folder = folderOf(target_);
  const long longest = pathconf(folder.c_str(), _PC_NAME_MAX);
  const size_t room = (longest > 0 ? longest : NAME_MAX) - (sizeof kTemporaryPrefix - 1) - (sizeof kTemporarySuffix - 1);
  std::string name = nameOf(target_);
  if (name.size() > room) {
    // Shortened at the start of a character, should the name be UTF-8.
    size_t keep = room;
    while (keep > 0 && (static_cast<unsigned char>(name[keep]) & 0xC0) == 0x80) --keep;
    name.resize(keep);
  }
  return folder + "/" + kTemporaryPrefix + name + kTemporarySuffix;
}

void OutputFile::tryTemporary() const {
  std::string trial = temporaryPattern();
  TemporaryChange change;
  const int fd = mkostemp(trial.data(), O_CLOEXEC);
  if (fd < 0) throw UsageError(fill(kCannotMakeFiles, {named(), folderOf(target_), std::strerror(errno)}));
  change.now(trial.c_str());
  close(fd);
  const int refusal = unlink(trial.c_str()) == 0 ? 0 : errno;
  change.none();
  if (refusal) throw UsageError(fill(kTrialLeftBehind, {named(), trial, std::strerror(refusal)}));
}

OutputFile::~OutputFile() {
  if (stream_) std::fclose(stream_);
  if (temporary_.empty()) return;
  TemporaryChange change;
  if (!committed_) unlink(temporary_.c_str());
  change.none();
}

void OutputFile::fail(int error) const { throw command::Failure(fill(kCannotWrite, {named(), std::strerror(error)})); }

FILE* OutputFile::open() {
  int fd = -1;
  if (descriptor_ >= 0) {
    // A copy of the descriptor shares its position and its append flag.
    fd = fcntl(descriptor_, F_DUPFD_CLOEXEC, 0);
  } else if (inPlace_) {
    fd = ::open(target_.c_str(), O_WRONLY | O_CLOEXEC);
  } else {
    std::string name = temporaryPattern();
    TemporaryChange change;
    fd = mkostemp(name.data(), O_CLOEXEC);
    if (fd >= 0) {
      temporary_ = name;
      change.now(temporary_.c_str());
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
  TemporaryChange change;
  if (rename(temporary_.c_str(), target_.c_str()) != 0) fail(errno);
  committed_ = true;
  change.none();
}

}  // namespace hollow::picture
