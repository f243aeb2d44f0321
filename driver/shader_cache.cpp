#include "shader_cache.h"

#include <fcntl.h>
#include <pwd.h>
#include <strings.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "driver_messages.h"

namespace hollow::driver {

namespace {

// The index: its count of bytes, then 65536 keys of 20 bytes.
constexpr long long kIndexBytes = 8 + 65536LL * 20;
// This program's entries: measured 333 KB in three files (the still) and
// 341 KB in five (the host), rounded up with room for another build.
constexpr long long kEntriesBytes = 512LL << 10;

// Mesa's reading of a yes-or-no setting: yes for 1, true, y or yes in any
// case; no for anything else.
bool yes(const char* value) {
  for (const char* word : {"1", "true", "y", "yes"})
    if (value && strcasecmp(value, word) == 0) return true;
  return false;
}

const char* setting(const char* name, const char* olderName) {
  const char* value = std::getenv(name);
  return value ? value : std::getenv(olderName);
}

// The folder's name for the kind of cache Mesa keeps.
const char* kindName() {
  if (yes(std::getenv("MESA_DISK_CACHE_SINGLE_FILE"))) return "mesa_shader_cache_sf";
  if (yes(std::getenv("MESA_DISK_CACHE_DATABASE"))) return "mesa_shader_cache_db";
  return "mesa_shader_cache";
}

std::optional<std::string> homeFolder() {
  std::vector<char> buffer(16384);
  passwd entry{}, *found = nullptr;
  while (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == ERANGE) buffer.resize(buffer.size() * 2);
  if (!found || !entry.pw_dir) return std::nullopt;
  return std::string(entry.pw_dir);
}

// The folder `path` is in, as mkdir sees it: "." for a name with no slash.
std::string parentOf(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// The bytes of a file's pages that its file system has not yet given it.
long long missingBytes(const std::string& file, long long size) {
  struct stat status{};
  if (stat(file.c_str(), &status) != 0) return size;
  return std::max(0LL, size - static_cast<long long>(status.st_blocks) * 512);
}

// A file in `folder` that has no name there (O_TMPFILE), or one whose name
// goes at once where the file system offers no such files; -1 with errno
// where none can be made.
int unnamedFile(const std::string& folder) {
  const int file = open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
  if (file >= 0 || (errno != EOPNOTSUPP && errno != EISDIR)) return file;
  std::string name = folder + "/.hollow-cache-trial-XXXXXX";
  const int named = mkostemp(name.data(), O_CLOEXEC);
  if (named >= 0) unlink(name.c_str());
  return named;
}

// Why `folder` cannot hold files of these sizes at once, or "".
std::string whyNoRoom(const std::string& folder, const std::vector<long long>& sizes) {
  rlimit fileSize{};
  const bool limited = getrlimit(RLIMIT_FSIZE, &fileSize) == 0 && fileSize.rlim_cur != RLIM_INFINITY;
  std::vector<int> files;
  int failure = 0;
  for (const long long size : sizes) {
    // Beyond the limit the trial would be ended by SIGXFSZ, as Mesa would.
    if (limited && static_cast<unsigned long long>(size) > fileSize.rlim_cur) {
      failure = EFBIG;
      break;
    }
    const int file = unnamedFile(folder);
    if (file < 0) {
      failure = errno;
      break;
    }
    files.push_back(file);
    if (size > 0 && (failure = posix_fallocate(file, 0, size)) != 0) break;
  }
  for (const int file : files) close(file);
  // Descriptors or memory that ran out are the process's want, not the
  // folder's: the driver cannot open its index then either, and keeps no cache.
  if (failure == 0 || failure == EMFILE || failure == ENFILE || failure == ENOMEM) return "";
  return std::strerror(failure);
}

}  // namespace

std::optional<CacheFolder> shaderCacheFolder() {
  if (yes(setting("MESA_SHADER_CACHE_DISABLE", "MESA_GLSL_CACHE_DISABLE"))) return std::nullopt;
  CacheFolder folder;
  if (const char* named = setting("MESA_SHADER_CACHE_DIR", "MESA_GLSL_CACHE_DIR"))
    folder.base = named;
  else if (const char* cache = std::getenv("XDG_CACHE_HOME"))
    folder.base = cache;
  else if (const std::optional<std::string> home = homeFolder())
    folder.base = *home + "/.cache";
  else
    return std::nullopt;
  folder.path = folder.base + "/" + kindName();
  return folder;
}

std::string whyNoNewEntry(const CacheFolder& folder) {
  if (folder.base.empty()) return std::strerror(ENOENT);  // no folder has an empty name
  for (const std::string& candidate : {folder.path, folder.base, parentOf(folder.base)}) {
    struct stat status{};
    if (stat(candidate.c_str(), &status) != 0) {
      if (errno == ENOENT) continue;
      return std::strerror(errno);
    }
    if (!S_ISDIR(status.st_mode)) return std::strerror(ENOTDIR);
    const long long index =
        candidate == folder.path ? missingBytes(folder.path + "/index", kIndexBytes) : kIndexBytes;
    return whyNoRoom(candidate, {index, kEntriesBytes});
  }
  // Not even the base's parent: Mesa cannot make the base.
  return std::strerror(ENOENT);
}

std::string keepCacheOnlyWhereItFits() {
  const std::optional<CacheFolder> folder = shaderCacheFolder();
  if (!folder) return "";
  const std::string why = whyNoNewEntry(*folder);
  if (why.empty()) return "";
  setenv("MESA_SHADER_CACHE_DISABLE", "true", 1);
  return fill(kCacheTurnedOff, {folder->path, why});
}

}  // namespace hollow::driver
