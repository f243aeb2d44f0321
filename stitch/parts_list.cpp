#include "parts_list.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "errors.h"
#include "stitch_messages.h"

namespace hollow::stitch {

using command::fill;
using command::UsageError;

namespace {

// How messages name the list.
std::string listName(const std::string& path) { return path == kStandardInputPath ? "on standard input" : "'" + path + "'"; }

// The list's bytes, whole.
std::string readList(const std::string& path) {
  const bool standardInput = path == kStandardInputPath;
  const int fd = standardInput ? STDIN_FILENO : open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) throw UsageError(fill(kListUnreadable, {listName(path), std::strerror(errno)}));
  std::string text;
  char block[1 << 16];
  for (;;) {
    const ssize_t got = read(fd, block, sizeof block);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0 || static_cast<long>(text.size()) + got > kMaxListBytes) {
      const int error = errno;
      if (!standardInput) close(fd);
      if (got < 0) throw UsageError(fill(kListUnreadable, {listName(path), std::strerror(error)}));
      if (got == 0) return text;
      throw UsageError(fill(kListTooLarge, {listName(path), std::to_string(kMaxListBytes >> 20)}));
    }
    text.append(block, static_cast<size_t>(got));
  }
}

}  // namespace

void readPartsList(const std::string& path, std::vector<std::string>& names) {
  const std::string text = readList(path);
  const char separator = text.find('\0') != std::string::npos ? '\0' : '\n';
  size_t count = 0;
  for (size_t from = 0; from < text.size();) {
    const size_t end = std::min(text.find(separator, from), text.size());
    ++count;
    if (end == from) throw UsageError(fill(kListEmptyName, {listName(path), std::to_string(count)}));
    names.push_back(text.substr(from, end - from));
    from = end + 1;
  }
}

}  // namespace hollow::stitch
