#include "paths.h"

#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "errors.h"
#include "poster_messages.h"
#include "program_run.h"

namespace hollow::poster {

using command::Failure;
using command::fill;
using command::UsageError;

namespace {

// The current folder as the shell names it.
std::string currentFolder() {
  const char* pwd = std::getenv("PWD");
  if (pwd && pwd[0] == '/' && sameFile(pwd, ".")) return pwd;
  char buffer[PATH_MAX];
  if (!getcwd(buffer, sizeof buffer)) throw Failure(fill(kCannotFindCurrentFolder, {std::strerror(errno)}));
  return buffer;
}

// The path with "//", "." and ".." taken away as the words say (a ".."
// takes away the name before it, whatever that is).
std::string lexical(const std::string& path) {
  std::vector<std::string> names;
  size_t from = 1;
  while (from <= path.size()) {
    size_t end = path.find('/', from);
    if (end == std::string::npos) end = path.size();
    const std::string name = path.substr(from, end - from);
    if (name == "..") {
      if (!names.empty()) names.pop_back();
    } else if (!name.empty() && name != ".") {
      names.push_back(name);
    }
    from = end + 1;
  }
  std::string text;
  for (const std::string& name : names) text += "/" + name;
  return text.empty() ? "/" : text;
}

}  // namespace

bool sameFile(const std::string& path, const std::string& other) {
  struct stat a, b;
  return stat(path.c_str(), &a) == 0 && stat(other.c_str(), &b) == 0 && a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

std::string folderOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string targetFolder(std::string path) {
  constexpr int kMostLinks = 40;  // as the system follows them
  for (int hop = 0; hop < kMostLinks; ++hop) {
    char target[PATH_MAX];
    const ssize_t n = readlink(path.c_str(), target, sizeof target - 1);
    if (n <= 0) break;
    const std::string next(target, static_cast<size_t>(n));
    path = next.front() == '/' ? next : folderOf(path) + "/" + next;
  }
  char resolved[PATH_MAX];
  return realpath(folderOf(path).c_str(), resolved) ? resolved : folderOf(path);
}

bool inSystemFolder(const std::string& path) {
  for (const char* folder : {"/dev", "/proc"}) {
    const size_t n = std::strlen(folder);
    if (path.compare(0, n, folder) == 0 && (path.size() == n || path[n] == '/')) return true;
  }
  return false;
}

std::string absolutePath(const std::string& path) {
  return !path.empty() && path.front() == '/' ? path : currentFolder() + "/" + path;
}

std::string absoluteFolder(const std::string& path) {
  const std::string joined = absolutePath(path);
  struct stat s;
  if (stat(joined.c_str(), &s) != 0 || !S_ISDIR(s.st_mode) || access(joined.c_str(), X_OK) != 0)
    throw UsageError(fill(kCannotEnterFolder, {path}));
  const std::string tidy = lexical(joined);
  if (sameFile(tidy, joined)) return tidy;
  // A ".." after a link: only the system knows where it leads.
  char resolved[PATH_MAX];
  if (!realpath(joined.c_str(), resolved)) throw UsageError(fill(kCannotEnterFolder, {path}));
  return resolved;
}

std::string logFolder(const std::string& folder) {
  if (folder.find('\\') != std::string::npos) throw UsageError(fill(kBackslashInFolder, {folder}));
  std::string pattern;
  for (const char c : folder) pattern += c == '%' ? std::string("%%") : std::string(1, c);
  return pattern;
}

std::string thisCommand() {
  char buffer[PATH_MAX];
  const ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  if (n <= 0) throw Failure(fill(kCannotFindItself, {std::strerror(errno)}));
  return std::string(buffer, static_cast<size_t>(n));
}

std::string nodeCommand(const std::string& name, const char* variable) {
  if (const char* given = std::getenv(variable); given && *given) {
    if (std::strchr(given, '/')) return absolutePath(given);
    const std::string found = findProgram(given);
    if (found.empty()) throw Failure(fill(kCannotFindCommand, {given, variable}));
    return absolutePath(found);
  }
  const std::string beside = folderOf(thisCommand()) + "/" + name;
  if (access(beside.c_str(), X_OK) == 0) return beside;
  const std::string found = findProgram(name);
  if (found.empty()) throw Failure(fill(kCannotFindCommand, {name, variable}));
  return absolutePath(found);
}

std::string jobScript() {
  constexpr char kScript[] = "libexec/hollow/poster-job";
  const std::string folder = folderOf(thisCommand());
  const std::string installed = lexical(folder + "/../" + kScript), built = folder + "/" + kScript;
  for (const std::string& candidate : {installed, built}) {
    struct stat s;
    if (stat(candidate.c_str(), &s) == 0 && S_ISREG(s.st_mode) && access(candidate.c_str(), R_OK) == 0)
      return candidate;
  }
  throw Failure(fill(kCannotFindJobScript, {installed, built}));
}

}  // namespace hollow::poster
