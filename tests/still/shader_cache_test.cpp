// Mesa's shader cache and a folder that cannot take a new entry: the folder
// found by Mesa 22.3's rules, each way a folder can refuse an entry named by
// the system's reason, and the still, where the cache's file system is full,
// drawing the same bytes without the cache and saying so once, where the
// driver used to die by SIGBUS.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "driver_messages.h"
#include "message_form.h"
#include "shader_cache.h"
#include "still_run.h"

namespace {

namespace fs = std::filesystem;
using hollow::driver::CacheFolder;
using hollow::driver::kCacheTurnedOff;
using hollow::driver::shaderCacheFolder;
using hollow::driver::whyNoNewEntry;
using hollow::test::isRoot;
using hollow::test::says;
using hollow::test::slurp;
using hollow::test::StillFolder;
using hollow::test::StillRun;

// Every setting Mesa's choice of the folder reads.
const char* const kCacheSettings[] = {"MESA_SHADER_CACHE_DIR",       "MESA_GLSL_CACHE_DIR",
                                      "XDG_CACHE_HOME",              "HOME",
                                      "MESA_SHADER_CACHE_DISABLE",   "MESA_GLSL_CACHE_DISABLE",
                                      "MESA_DISK_CACHE_SINGLE_FILE", "MESA_DISK_CACHE_DATABASE"};

// The settings as a row gives them (the others unset) while it lives, then
// as they were.
class Settings {
 public:
  explicit Settings(const std::vector<std::pair<const char*, const char*>>& given) {
    for (const char* name : kCacheSettings) {
      const char* value = std::getenv(name);
      saved_.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
      unsetenv(name);
    }
    for (const auto& [name, value] : given) setenv(name, value, 1);
  }
  ~Settings() {
    for (const auto& [name, value] : saved_)
      if (value)
        setenv(name, value->c_str(), 1);
      else
        unsetenv(name);
  }

 private:
  std::vector<std::pair<const char*, std::optional<std::string>>> saved_;
};

std::string homeFolder() { return getpwuid(getuid())->pw_dir; }

// The folder, worked out from Mesa's rules: the named folder, else
// XDG_CACHE_HOME, else the password database's home (not HOME); set to
// nothing is set; the kind's name inside it; nothing where it is turned off.
TEST(CacheFolder, IsFoundByMesasRules) {
  const std::string home = homeFolder() + "/.cache";
  struct Row {
    std::vector<std::pair<const char*, const char*>> settings;
    std::optional<std::string> base;  // nothing: no cache
    const char* name;
  };
  const Row rows[] = {
      {{{"MESA_SHADER_CACHE_DIR", "/a/b"}, {"XDG_CACHE_HOME", "/x"}}, "/a/b", "mesa_shader_cache"},
      {{{"MESA_GLSL_CACHE_DIR", "/g"}, {"XDG_CACHE_HOME", "/x"}}, "/g", "mesa_shader_cache"},
      {{{"MESA_SHADER_CACHE_DIR", "/a"}, {"MESA_GLSL_CACHE_DIR", "/g"}}, "/a", "mesa_shader_cache"},
      {{{"MESA_SHADER_CACHE_DIR", "relative"}}, "relative", "mesa_shader_cache"},
      {{{"MESA_SHADER_CACHE_DIR", ""}, {"XDG_CACHE_HOME", "/x"}}, "", "mesa_shader_cache"},
      {{{"XDG_CACHE_HOME", "/x"}, {"HOME", "/h"}}, "/x", "mesa_shader_cache"},
      {{{"XDG_CACHE_HOME", ""}}, "", "mesa_shader_cache"},
      {{{"HOME", "/somewhere/else"}}, home, "mesa_shader_cache"},
      {{}, home, "mesa_shader_cache"},
      // The kinds of cache.
      {{{"XDG_CACHE_HOME", "/x"}, {"MESA_DISK_CACHE_SINGLE_FILE", "1"}}, "/x", "mesa_shader_cache_sf"},
      {{{"XDG_CACHE_HOME", "/x"}, {"MESA_DISK_CACHE_DATABASE", "Yes"}}, "/x", "mesa_shader_cache_db"},
      {{{"XDG_CACHE_HOME", "/x"}, {"MESA_DISK_CACHE_SINGLE_FILE", "y"}, {"MESA_DISK_CACHE_DATABASE", "1"}},
       "/x",
       "mesa_shader_cache_sf"},
      {{{"XDG_CACHE_HOME", "/x"}, {"MESA_DISK_CACHE_SINGLE_FILE", "0"}}, "/x", "mesa_shader_cache"},
      // Turned off: 1, true, y or yes in any case; anything else keeps it.
      {{{"XDG_CACHE_HOME", "/x"}, {"MESA_SHADER_CACHE_DISABLE", "true"}}, std::nullopt, ""},
      {{{"XDG_CACHE_HOME", "/x"}, {"MESA_SHADER_CACHE_DISABLE", "TRUE"}}, std::nullopt, ""},
      {{{"XDG_CACHE_HOME", "/x"}, {"MESA_SHADER_CACHE_DISABLE", "1"}}, std::nullopt, ""},
      {{{"XDG_CACHE_HOME", "/x"}, {"MESA_SHADER_CACHE_DISABLE", "Y"}}, std::nullopt, ""},
      {{{"XDG_CACHE_HOME", "/x"}, {"MESA_SHADER_CACHE_DISABLE", "yes"}}, std::nullopt, ""},
      {{{"XDG_CACHE_HOME", "/x"}, {"MESA_GLSL_CACHE_DISABLE", "1"}}, std::nullopt, ""},
      {{{"XDG_CACHE_HOME", "/x"}, {"MESA_SHADER_CACHE_DISABLE", "0"}}, "/x", "mesa_shader_cache"},
      {{{"XDG_CACHE_HOME", "/x"}, {"MESA_SHADER_CACHE_DISABLE", "false"}}, "/x", "mesa_shader_cache"},
      {{{"XDG_CACHE_HOME", "/x"}, {"MESA_SHADER_CACHE_DISABLE", "off"}}, "/x", "mesa_shader_cache"},
      {{{"XDG_CACHE_HOME", "/x"}, {"MESA_SHADER_CACHE_DISABLE", " 1"}}, "/x", "mesa_shader_cache"},
      {{{"XDG_CACHE_HOME", "/x"}, {"MESA_SHADER_CACHE_DISABLE", ""}}, "/x", "mesa_shader_cache"},
      // The older name counts only where the newer is not set.
      {{{"XDG_CACHE_HOME", "/x"}, {"MESA_SHADER_CACHE_DISABLE", "0"}, {"MESA_GLSL_CACHE_DISABLE", "1"}},
       "/x",
       "mesa_shader_cache"},
  };
  for (const Row& row : rows) {
    std::string named;
    for (const auto& [name, value] : row.settings) named += std::string(name) + "='" + value + "' ";
    const Settings settings(row.settings);
    const std::optional<CacheFolder> folder = shaderCacheFolder();
    ASSERT_EQ(folder.has_value(), row.base.has_value()) << named;
    if (!folder) continue;
    EXPECT_EQ(folder->base, *row.base) << named;
    EXPECT_EQ(folder->path, *row.base + "/" + row.name) << named;
  }
}

// Real folders, each of the ways one refuses an entry. The check leaves
// nothing in any of them.
class Folders : public StillFolder {
 protected:
  void TearDown() override {
    for (const fs::path& mount : mounts_) umount(mount.c_str());
    StillFolder::TearDown();
  }
  // A tmpfs made for the test at root_/name with `options` (and `flags`, such
  // as MS_RDONLY), or nothing (the reason in skipped_) where this is not
  // root or cannot mount.
  std::optional<fs::path> tmpfs(const std::string& name, const std::string& options, unsigned long flags = 0) {
    if (!isRoot()) {
      skipped_ = "a tmpfs of the test's own needs root to mount";
      return std::nullopt;
    }
    const fs::path folder = root_ / name;
    fs::create_directory(folder);
    if (mount("tmpfs", folder.c_str(), "tmpfs", flags, options.c_str()) != 0) {
      skipped_ = std::string("cannot mount a tmpfs here: ") + std::strerror(errno);
      return std::nullopt;
    }
    mounts_.push_back(folder);
    return folder;
  }
  // Fills a file system with one file until no byte is left.
  static void fill(const fs::path& folder) {
    const int file = open((folder / "filling").c_str(), O_WRONLY | O_CREAT, 0644);
    const std::string block(4096, 'x');
    while (write(file, block.data(), block.size()) > 0) {
    }
    close(file);
  }
  // What whyNoNewEntry says in a child process set up by `prepare` (another
  // user, a limit): a child killed by a signal or failing (prepare's
  // _exit(3)) says so.
  template <typename Prepare>
  static std::string inChild(const CacheFolder& folder, Prepare prepare) {
    int pipe[2];
    if (::pipe(pipe) != 0) return "no pipe";
    const pid_t child = fork();
    if (child == 0) {
      close(pipe[0]);
      prepare();
      const std::string why = whyNoNewEntry(folder);
      if (write(pipe[1], why.data(), why.size()) < 0) _exit(2);
      _exit(0);
    }
    close(pipe[1]);
    std::string said;
    char buffer[256];
    for (ssize_t got; (got = read(pipe[0], buffer, sizeof buffer)) > 0;) said.append(buffer, got);
    close(pipe[0]);
    int status = 0;
    waitpid(child, &status, 0);
    if (WIFSIGNALED(status)) return std::string("killed by ") + strsignal(WTERMSIG(status));
    if (WIFEXITED(status) && WEXITSTATUS(status) != 0) return "exited " + std::to_string(WEXITSTATUS(status));
    return said;
  }
  std::vector<fs::path> mounts_;
  std::string skipped_;
};

CacheFolder cacheIn(const fs::path& base) { return {base.string(), (base / "mesa_shader_cache").string()}; }

const std::string kNoSpace = std::strerror(ENOSPC);

TEST_F(Folders, EachWayAFolderRefusesAnEntryIsNamed) {
  // A folder with room, made by Mesa where missing: its base, or the base
  // itself where only the base's parent is there.
  fs::create_directories(root_ / "roomy" / "mesa_shader_cache");
  EXPECT_EQ(whyNoNewEntry(cacheIn(root_ / "roomy")), "");
  EXPECT_EQ(whyNoNewEntry(cacheIn(root_ / "made")), "");
  EXPECT_EQ(whyNoNewEntry(cacheIn(root_ / "not" / "there")), std::strerror(ENOENT));
  EXPECT_EQ(whyNoNewEntry(cacheIn("")), std::strerror(ENOENT));
  hollow::test::spit(root_ / "a-file", "");
  EXPECT_EQ(whyNoNewEntry(cacheIn(root_ / "a-file")), std::strerror(ENOTDIR));
  EXPECT_EQ(whyNoNewEntry(cacheIn(root_ / "a-file" / "below")), std::strerror(ENOTDIR));
  fs::create_directory(root_ / "file-in-place");
  hollow::test::spit(root_ / "file-in-place" / "mesa_shader_cache", "");
  EXPECT_EQ(whyNoNewEntry(cacheIn(root_ / "file-in-place")), std::strerror(ENOTDIR));

  // A folder this user may not write in: as nobody under root.
  fs::create_directories(root_ / "shut" / "mesa_shader_cache");
  fs::permissions(root_ / "shut" / "mesa_shader_cache", fs::perms::all & ~fs::perms::owner_write &
                                                            ~fs::perms::group_write & ~fs::perms::others_write);
  fs::permissions(root_, fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
  const std::string shut = isRoot() ? inChild(cacheIn(root_ / "shut"), [] {
    if (setgid(65534) != 0 || setuid(65534) != 0) _exit(3);
  })
                                    : whyNoNewEntry(cacheIn(root_ / "shut"));
  EXPECT_EQ(shut, std::strerror(EACCES));

  // A file-size limit below the index's 1310728 bytes: refused in words,
  // never by the SIGXFSZ a larger file would raise.
  EXPECT_EQ(inChild(cacheIn(root_ / "roomy"),
                    [] {
                      const rlimit limit{1 << 20, 1 << 20};
                      if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(3);
                    }),
            std::strerror(EFBIG));

  const std::vector<std::string> after = left(root_ / "roomy" / "mesa_shader_cache");
  EXPECT_TRUE(after.empty()) << after.size() << " files left, the first " << (after.empty() ? "" : after[0]);
  EXPECT_FALSE(fs::exists(root_ / "made"));

  // File systems that are full, too small, out of files or read-only.
  const std::optional<fs::path> full = tmpfs("full", "size=64k");
  if (!full) GTEST_SKIP() << skipped_;
  fill(*full);
  EXPECT_EQ(whyNoNewEntry(cacheIn(*full)), kNoSpace);
  fs::create_directory(*full / "mesa_shader_cache");
  EXPECT_EQ(whyNoNewEntry(cacheIn(*full)), kNoSpace);

  // 1 MiB holds this program's entries but not the whole index.
  const std::optional<fs::path> small = tmpfs("small", "size=1m");
  ASSERT_TRUE(small) << skipped_;
  EXPECT_EQ(whyNoNewEntry(cacheIn(*small)), kNoSpace);

  // 2 MiB: room for the index and the entries, 1.8 MiB; once an index of
  // the full size takes 1.25 MiB of it, only what the index's pages lack
  // counts: none where it has them all, all of them where it has none.
  const std::optional<fs::path> pages = tmpfs("pages", "size=2m");
  ASSERT_TRUE(pages) << skipped_;
  EXPECT_EQ(whyNoNewEntry(cacheIn(*pages)), "");
  fs::create_directory(*pages / "mesa_shader_cache");
  const fs::path index = *pages / "mesa_shader_cache" / "index";
  int file = open(index.c_str(), O_RDWR | O_CREAT, 0644);
  ASSERT_EQ(posix_fallocate(file, 0, 1310728), 0);
  close(file);
  EXPECT_EQ(whyNoNewEntry(cacheIn(*pages)), "");
  hollow::test::spit(*pages / "taking-the-rest", std::string(600 << 10, 'x'));
  EXPECT_EQ(whyNoNewEntry(cacheIn(*pages)), kNoSpace) << "the entries' 512 KiB are not there";
  fs::remove(*pages / "taking-the-rest");
  fs::remove(index);
  file = open(index.c_str(), O_RDWR | O_CREAT, 0644);
  ASSERT_EQ(ftruncate(file, 1310728), 0);  // as Mesa makes it: the size, no pages
  close(file);
  hollow::test::spit(*pages / "taking-some", std::string(400 << 10, 'x'));
  EXPECT_EQ(whyNoNewEntry(cacheIn(*pages)), kNoSpace) << "the index's pages are not there";
  EXPECT_EQ(left(*pages / "mesa_shader_cache"), std::vector<std::string>{"index"});

  // Room for bytes, none for another file.
  const std::optional<fs::path> files = tmpfs("files", "size=8m,nr_inodes=3");
  ASSERT_TRUE(files) << skipped_;
  for (int i = 0; mknod((*files / ("f" + std::to_string(i))).c_str(), S_IFREG | 0644, 0) == 0; ++i) {
  }
  EXPECT_EQ(whyNoNewEntry(cacheIn(*files)), kNoSpace);

  const std::optional<fs::path> readOnly = tmpfs("read-only", "size=8m", MS_RDONLY);
  ASSERT_TRUE(readOnly) << skipped_;
  EXPECT_EQ(whyNoNewEntry(cacheIn(*readOnly)), std::strerror(EROFS));
}

// The still with its cache on a full file system: the same bytes as with
// the cache off, one line that says so, exit 0, in every run that draws;
// --check says nothing; nothing is made on the full file system.
TEST_F(Folders, OnAFullFileSystemTheStillDrawsWithoutTheCacheAndSaysSoOnce) {
  const std::optional<fs::path> full = tmpfs("full", "size=64k");
  if (!full) GTEST_SKIP() << skipped_;
  fill(*full);
  const std::string cacheDir = "MESA_SHADER_CACHE_DIR=" + full->string();
  StillRun off = still({"--size", "64x36", "--output", "off.png"}, {"MESA_SHADER_CACHE_DISABLE=true"});
  ASSERT_EQ(off.exitCode, 0) << off.err;
  EXPECT_FALSE(says(off.err, kCacheTurnedOff)) << "a cache turned off already is not mentioned: " << off.err;
  const std::string strips = still({"--size", "64x36", "--strips", "3"}, {"MESA_SHADER_CACHE_DISABLE=true"}).out;

  struct Row {
    std::vector<std::string> arguments;
    bool says;
  };
  const Row rows[] = {
      {{"--size", "64x36", "--output", "full.png"}, true},
      {{"--size", "64x36", "--strips", "3"}, true},
      {{"--size", "64x36", "--check"}, false},
  };
  for (const Row& row : rows) {
    const std::string named = hollow::test::quotedArguments(row.arguments);
    StillRun run = still(row.arguments, {cacheDir});
    EXPECT_EQ(run.signal, 0) << named << ": " << run.err;
    EXPECT_EQ(run.exitCode, 0) << named << ": " << run.err;
    if (row.says) {
      // One line of the family, naming the folder and the reason, and no
      // other about the cache (Mesa's own among them).
      EXPECT_TRUE(says(run.err, kCacheTurnedOff)) << named << " said: " << run.err;
      EXPECT_NE(run.err.find("hollow-still: the shader cache's folder '" + full->string() +
                             "/mesa_shader_cache' cannot take a new entry (" + kNoSpace + ")"),
                std::string::npos)
          << named << " said: " << run.err;
      size_t mentions = 0;
      for (size_t at = run.err.find("shader cache"); at != std::string::npos; at = run.err.find("shader cache", at + 1))
        ++mentions;
      EXPECT_EQ(mentions, 1u) << named << " said: " << run.err;
    } else {
      EXPECT_EQ(run.err, "") << named;
    }
  }
  EXPECT_TRUE(slurp(dir_ / "full.png") == slurp(dir_ / "off.png"));
  EXPECT_EQ(still({"--size", "64x36", "--strips", "3"}, {cacheDir}).out, strips);
  EXPECT_EQ(left(*full), std::vector<std::string>{"filling"});
}

// Every file below a folder, by its path inside it, sorted.
std::vector<std::string> filesBelow(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::recursive_directory_iterator(folder))
    if (entry.is_regular_file()) names.push_back(fs::relative(entry.path(), folder).string());
  std::sort(names.begin(), names.end());
  return names;
}

// Where the folder has room the cache is kept: Mesa fills it, nothing is
// said, and a second draw finds the programs there: it adds no entry, as a
// draw that missed would.
TEST_F(Folders, WhereTheFolderHasRoomTheCacheIsKept) {
  const std::optional<fs::path> roomy = tmpfs("roomy", "size=4m");
  if (!roomy) GTEST_SKIP() << skipped_;
  const fs::path cache = *roomy / "mesa_shader_cache";
  std::vector<std::vector<std::string>> entries;
  for (const char* name : {"first.png", "second.png"}) {
    StillRun run = still({"--size", "64x36", "--output", name}, {"MESA_SHADER_CACHE_DIR=" + roomy->string()});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_FALSE(says(run.err, kCacheTurnedOff)) << run.err;
    entries.push_back(filesBelow(cache));
  }
  EXPECT_TRUE(slurp(dir_ / "first.png") == slurp(dir_ / "second.png"));
  const std::vector<std::string>& first = entries[0];
  EXPECT_NE(std::find(first.begin(), first.end(), "index"), first.end());
  EXPECT_GE(first.size(), 3u) << "the index and the program's entries";
  EXPECT_EQ(entries[1], first) << "the second draw did not find the first's programs";
}

}  // namespace
