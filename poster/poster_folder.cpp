/*
 * Keeps a poster's state as small text files in one folder, which separate processes read, extend
 * and race over. Readers take a file in whole through readWhole, split it with terminated and
 * check each record before returning, so a caller gets complete data or a Failure naming the file.
 * Writers go through writeWhole, whose open flags decide whether a file must be new, is appended
 * to or is replaced. The objects cache nothing of the folder: hard links decide who owns a strip,
 * and a lock on the settings file decides who submits. That file must exist before a
 * SubmissionLock is taken, since the lock opens it without creating it.
 */
#include "poster_folder.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>

#include "errors.h"
#include "poster_messages.h"
#include "read_text.h"
#include "slurm.h"

namespace hollow::poster {

using command::Failure;
using command::fill;
using picture::Rect;

namespace {

// The claim prefix is spelled a second time in the header's claim(), and clearClaims finds claims
// by the one here, so the two must change together.
constexpr char kSettingsFile[] = "poster", kStripsFile[] = "strips.txt", kSbatchFile[] = "sbatch-options",
               kJobsFile[] = "jobs", kClaimantStart[] = "claimant-", kClaimStart[] = "claim-";

// The six settings, in the order they are written.
constexpr const char* kSettingNames[] = {"size", "samples", "depth", "strips", "retries", "output"};

// Pairs names with fields by position: fields must stand in the order of kSettingNames and be as
// many, or a value lands in the wrong setting. Gives null for an unknown name. A new setting has
// to be added to SavedSettings, to both arrays and to writeSettings, or readSettings will refuse
// the file for lacking it.
std::string* settingOf(SavedSettings& s, const std::string& name) {
  std::string* fields[] = {&s.size, &s.samples, &s.depth, &s.strips, &s.retries, &s.output};
  for (size_t i = 0; i < std::size(kSettingNames); ++i)
    if (name == kSettingNames[i]) return fields[i];
  return nullptr;
}

// A file whole; throws Failure naming it.
std::string readWhole(const std::string& path) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) throw Failure(fill(kCannotReadFile, {path, std::strerror(errno)}));
  std::string text;
  char buffer[65536];
  for (;;) {
    // A read may return less than the buffer holds, so the loop goes on until a read gives 0, the
    // end of the file. A read interrupted by a signal is simply made again.
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      // Saved before close, which may set errno itself and so hide why the read failed.
      const int error = errno;
      close(fd);
      throw Failure(fill(kCannotReadFile, {path, std::strerror(error)}));
    }
    text.append(buffer, static_cast<size_t>(n));
  }
  close(fd);
  return text;
}

// Writes all of `text` to a file opened with `flags`; throws Failure naming it.
void writeWhole(const std::string& path, const std::string& text, int flags) {
  // The caller's flags carry the policy: O_EXCL refuses a file that exists, O_APPEND adds to it,
  // O_TRUNC empties it first, and O_CREAT alone leaves its content in place. The mode 0644 is
  // still narrowed by the process's umask.
  const int fd = open(path.c_str(), flags | O_WRONLY | O_CLOEXEC, 0644);
  if (fd < 0) throw Failure(fill(kCannotWriteFile, {path, std::strerror(errno)}));
  size_t written = 0;
  // A write may take only part of the text, so each turn goes on from the first byte not yet
  // written. With an empty text the loop does not run, and opening the file is all that happens,
  // which is what mark relies on.
  while (written < text.size()) {
    const ssize_t n = write(fd, text.data() + written, text.size() - written);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      const int error = errno;
      close(fd);
      throw Failure(fill(kCannotWriteFile, {path, std::strerror(error)}));
    }
    written += static_cast<size_t>(n);
  }
  // Over NFS a write may be accepted and its failure reported only at close, so a close that fails
  // counts as a failed write.
  if (close(fd) != 0) throw Failure(fill(kCannotWriteFile, {path, std::strerror(errno)}));
}

// The NUL ends each item rather than standing between two: {"a", "b"} becomes the four bytes a,
// NUL, b, NUL, and no items give an empty text. An item that itself held a NUL would be read back
// as two.
std::string nulSeparated(const std::vector<std::string>& items) {
  std::string text;
  for (const std::string& item : items) text += item + '\0';
  return text;
}

// Being noreturn, it lets callers use what they have just checked without an else, as readSettings
// does with the field pointer.
[[noreturn]] void wrong(const std::string& path, const std::string& why) {
  throw Failure(fill(kFolderFileWrong, {path, why}));
}

}  // namespace

// Cuts the text at its first three commas and leaves the rest to the fourth field, so
// "0,0,640,480" gives x 0, y 0, width 640 and height 480. The region is filled as the fields are
// read, so after a false it may hold some of them and must not be used.
bool parseStripRegion(const std::string& text, Rect& region) {
  int* fields[4] = {&region.x, &region.y, &region.width, &region.height};
  size_t from = 0;
  for (int i = 0; i < 4; ++i) {
    // The last field runs to the end of the text, so anything after a third comma, a fourth comma
    // included, is part of what wholeNumber has to accept.
    const size_t end = i < 3 ? text.find(',', from) : text.size();
    if (end == std::string::npos) return false;
    // The bound kMaxSide comes before the narrowing to int below.
    const std::optional<long long> value = wholeNumber(text.substr(from, end - from), picture::kMaxSide);
    if (!value) return false;
    *fields[i] = static_cast<int>(*value);
    from = end + 1;
  }
  // A strip spans the picture from its top, so y must be 0. A width of at least 1 makes each strip
  // move stripsFault's next column forward. The height is not judged here, as the picture's is not
  // known; stripsFault compares it.
  return region.y == 0 && region.width >= 1;
}

// Walks the strips from left to right, with next as the first column not yet covered, and reports
// the first fault met. For a width of 100, strips at 0 and 50 of widths 40 and 50 leave next at 40
// when the second starts at 50, so columns 40 to 49 are in no strip. Had the first been 60 wide,
// column 50 would be in two.
std::string stripsFault(const std::vector<Rect>& strips, int width, int height) {
  // Sorted as a copy, because the order of the caller's list carries meaning: a strip's number is
  // its place in it.
  std::vector<Rect> sorted = strips;
  std::sort(sorted.begin(), sorted.end(), [](const Rect& a, const Rect& b) { return a.x < b.x; });
  long next = 0;
  for (const Rect& strip : sorted) {
    if (strip.height != height) return fill(kStripHeightWrong, {picture::rectText(strip), std::to_string(height)});
    if (strip.x > next) return fill(kColumnsInNoStrip, {std::to_string(next), std::to_string(strip.x - 1)});
    if (strip.x < next) return fill(kColumnInTwoStrips, {std::to_string(strip.x)});
    // Widened before the sum, so that the addition is made in long rather than in int.
    next = static_cast<long>(strip.x) + strip.width;
  }
  // Catches the empty list too: next is still 0, and columns 0 to width - 1 are reported.
  if (next < width) return fill(kColumnsInNoStrip, {std::to_string(next), std::to_string(width - 1)});
  if (next > width) return fill(kPastTheRightEdge, {std::to_string(width)});
  return "";
}

// The one stat buffer serves both files, which works because && evaluates from left to right: each
// S_ISREG looks at the result of the stat just before it. A folder or a device under either name
// does not count.
bool PosterFolder::isPoster() const {
  struct stat s;
  return stat(file(kSettingsFile).c_str(), &s) == 0 && S_ISREG(s.st_mode) && stat(file(kStripsFile).c_str(), &s) == 0 &&
         S_ISREG(s.st_mode);
}

SavedSettings PosterFolder::readSettings() const {
  const std::string path = file(kSettingsFile);
  SavedSettings settings;
  std::map<std::string, bool> seen;
  for (const std::string& record : terminated(readWhole(path), '\0')) {
    // Only the first '=' divides the record, so a value may hold others: "output=/a/b=c.png" gives
    // the name output and the value "/a/b=c.png".
    const size_t equals = record.find('=');
    if (equals == std::string::npos) wrong(path, fill(kRecordNotNameValue, {record}));
    const std::string name = record.substr(0, equals);
    std::string* field = settingOf(settings, name);
    if (!field) wrong(path, fill(kRecordUnknown, {name}));
    // Looking a name up in the map adds it as false, so a name not met before passes here and is
    // marked on the next line.
    if (seen[name]) wrong(path, fill(kRecordTwice, {name}));
    seen[name] = true;
    *field = record.substr(equals + 1);
  }
  // Records may come in any order, so what is missing is known only after the last one. A setting
  // that is there with an empty value passes.
  for (const char* name : kSettingNames)
    if (!seen[name]) wrong(path, fill(kRecordMissing, {name}));
  return settings;
}

// O_EXCL makes a second call for the same folder throw instead of replacing the settings a poster
// was started with.
void PosterFolder::writeSettings(const SavedSettings& s) const {
  writeWhole(file(kSettingsFile),
             nulSeparated({"size=" + s.size, "samples=" + s.samples, "depth=" + s.depth, "strips=" + s.strips,
                           "retries=" + s.retries, "output=" + s.output}),
             O_CREAT | O_EXCL);
}

std::vector<Rect> PosterFolder::readStrips(int width, int height, int count) const {
  const std::string path = file(kStripsFile);
  const std::string text = readWhole(path);
  // Each line is written with its line break, so a last line without one may have been cut short:
  // "0,0,64,48" could be the start of "0,0,64,480" and would still parse.
  if (!text.empty() && text.back() != '\n') wrong(path, fill(kNoLastLineBreak, {}));
  std::vector<Rect> strips;
  for (const std::string& line : terminated(text, '\n')) {
    Rect region;
    // The strips read so far number one less than the line at hand, so size() + 1 is the line's
    // number counted from 1.
    if (!parseStripRegion(line, region)) wrong(path, fill(kStripLineWrong, {std::to_string(strips.size() + 1), line}));
    strips.push_back(region);
  }
  // Checked before the coverage, so that a file of the wrong length is reported as such rather
  // than as a gap or an overlap. A negative count skips the check.
  if (count >= 0 && static_cast<int>(strips.size()) != count)
    throw Failure(fill(kStripsCountWrong, {path, std::to_string(count)}));
  if (const std::string fault = stripsFault(strips, width, height); !fault.empty()) wrong(path, fault);
  return strips;
}

// Writes the strips in the order given, and that order becomes their numbering when the file is
// read back.
void PosterFolder::writeStrips(const std::vector<Rect>& strips) const {
  std::string text;
  for (const Rect& strip : strips) text += picture::rectText(strip) + "\n";
  writeWhole(file(kStripsFile), text, O_CREAT | O_EXCL);
}

std::vector<std::string> PosterFolder::readSbatchOptions() const {
  struct stat s;
  // Only a file that is not there means no options. Where stat fails for another reason, readWhole
  // is still tried and throws with the system's reason if it cannot read the file.
  if (stat(file(kSbatchFile).c_str(), &s) != 0 && errno == ENOENT) return {};
  return terminated(readWhole(file(kSbatchFile)), '\0');
}

void PosterFolder::writeSbatchOptions(const std::vector<std::string>& options) const {
  writeWhole(file(kSbatchFile), nulSeparated(options), O_CREAT | O_EXCL);
}

// A missing file means that no job was recorded yet. Ids are checked as numbers up to kMostJobId
// but returned as the text they were written as.
std::vector<std::string> PosterFolder::readJobs() const {
  const std::string path = file(kJobsFile);
  struct stat s;
  if (stat(path.c_str(), &s) != 0 && errno == ENOENT) return {};
  const std::string text = readWhole(path);
  // An id cut short is still a number, 1234 of 12345 for example, and would name another job, so
  // an unfinished last line is refused.
  if (!text.empty() && text.back() != '\n') wrong(path, fill(kNoLastLineBreak, {}));
  std::vector<std::string> jobs;
  for (const std::string& line : terminated(text, '\n')) {
    if (!wholeNumber(line, kMostJobId)) wrong(path, fill(kJobLineWrong, {std::to_string(jobs.size() + 1), line}));
    jobs.push_back(line);
  }
  return jobs;
}

// Opened to append, so ids recorded by earlier submissions stay and the new one comes last; the
// file is made on the first call.
void PosterFolder::addJob(const std::string& id) const { writeWhole(file(kJobsFile), id + "\n", O_CREAT | O_APPEND); }

// Without O_EXCL or O_TRUNC, marking the same path again succeeds and changes nothing in the file.
void PosterFolder::mark(const std::string& path) const { writeWhole(path, "", O_CREAT); }

bool PosterFolder::claimStrip(int strip, const std::string& worker) const {
  // The worker's claimant file, written whole once; each claim is a link to
  // it, which either is made or finds the name taken: atomic on local
  // storage and on NFS alike, and never a claim without its claimant.
  const std::string claimant = file(kClaimantStart + worker), claimed = claim(strip);
  struct stat own;
  // Made at the worker's first claim and found by the later ones. Its device and inode are kept in
  // own, to tell below whose file a claim leads to.
  if (stat(claimant.c_str(), &own) != 0) {
    // Written under another name and then renamed, so that the claimant's name never shows a
    // half-written file. The .new file is truncated when opened, so one left by an interrupted run
    // does no harm, and clearClaims removes it as well, since its name starts with the same
    // prefix.
    const std::string writing = claimant + ".new";
    writeWhole(writing, worker + "\n", O_CREAT | O_TRUNC);
    if (rename(writing.c_str(), claimant.c_str()) != 0 || stat(claimant.c_str(), &own) != 0)
      throw Failure(fill(kCannotWriteFile, {claimant, std::strerror(errno)}));
  }
  // link never replaces a name that exists, so of several workers linking to one claim name a
  // single one succeeds. A check followed by a create would let two of them through.
  if (link(claimant.c_str(), claimed.c_str()) == 0) return true;
  const int error = errno;
  // Over NFS a link whose answer was lost is made again and answers EEXIST:
  // the claim is this worker's where it is its claimant file.
  struct stat there;
  // The same device and inode mean that the claim is a link to this worker's own file. Another
  // worker's claim leads to a different inode and gives false, as does a claim that can no longer
  // be looked up.
  if (error == EEXIST)
    return stat(claimed.c_str(), &there) == 0 && there.st_dev == own.st_dev && there.st_ino == own.st_ino;
  throw Failure(fill(kCannotWriteFile, {claimed, std::strerror(error)}));
}

std::string PosterFolder::claimant(int strip) const {
  struct stat s;
  // An unclaimed strip is the ordinary case and must not throw as readWhole would. A failed lstat
  // of any kind is taken as no claim.
  if (lstat(claim(strip).c_str(), &s) != 0) return "";
  const std::vector<std::string> lines = terminated(readWhole(claim(strip)), '\n');
  // A claim shares its claimant file's content, a single line with the worker's id; with any other
  // number of lines no worker is named.
  return lines.size() == 1 ? lines.front() : "";
}

void PosterFolder::clearClaims() const {
  DIR* folder = opendir(path_.c_str());
  if (!folder) throw Failure(fill(kCannotReadFile, {path_, std::strerror(errno)}));
  std::vector<std::string> claims;
  // Names are gathered first and removed after the folder is closed, because what readdir returns
  // for entries removed during the scan is not specified.
  while (const dirent* entry = readdir(folder)) {
    const std::string name = entry->d_name;
    // Both prefixes are needed, as "claimant-" does not start with "claim-": they part at the
    // sixth character. sizeof counts the closing NUL, hence the - 1.
    if (name.compare(0, sizeof kClaimStart - 1, kClaimStart) == 0 ||
        name.compare(0, sizeof kClaimantStart - 1, kClaimantStart) == 0)
      claims.push_back(file(name));
  }
  closedir(folder);
  for (const std::string& path : claims) remove(path);
}

void PosterFolder::remove(const std::string& path) const {
  // A file that is already gone counts as removed, so clearing can be repeated, or run after
  // another process took the file away.
  if (unlink(path.c_str()) != 0 && errno != ENOENT) throw Failure(fill(kCannotRemoveFile, {path, std::strerror(errno)}));
}

// The caller picks what is counted by passing the method that names the file, &PosterFolder::part
// or &PosterFolder::failedMark for example. Strips are numbered from 0, so 3 strips look for
// numbers 0, 1 and 2. It asks the folder anew on each call, which makes one lstat a strip.
int PosterFolder::countOf(int strips, std::string (PosterFolder::*name)(int) const) const {
  int count = 0;
  struct stat s;
  for (int strip = 0; strip < strips; ++strip)
    if (lstat((this->*name)(strip).c_str(), &s) == 0) ++count;
  return count;
}

// Tries once and does not wait: it either holds the lock on return or throws. The lock belongs to
// this open of the file, so readSettings may open and close the same file meanwhile; a traditional
// fcntl lock would be lost at that close.
SubmissionLock::SubmissionLock(const PosterFolder& folder) {
  const std::string path = folder.file(kSettingsFile);
  // A write lock needs a descriptor open for writing, though nothing is written through it.
  // O_CLOEXEC keeps programs started meanwhile from inheriting the descriptor and holding the lock
  // after this object is gone.
  fd_ = open(path.c_str(), O_RDWR | O_CLOEXEC);
  if (fd_ < 0) throw Failure(fill(kCannotLock, {path, std::strerror(errno)}));
  // The zeros matter: start 0 and length 0 cover the whole file whatever its size, and an open
  // file description's lock requires l_pid to be 0.
  struct flock lock = {};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  if (fcntl(fd_, F_OFD_SETLK, &lock) == 0) return;
  // Kept before close can change it, since the choice of message below depends on it.
  const int error = errno;
  close(fd_);
  fd_ = -1;
  // Either error may mean that another holder has the lock, which the user can wait out; other
  // errors mean that locking itself failed and are reported with their reason.
  if (error == EAGAIN || error == EACCES) throw Failure(fill(kPosterBeingSubmitted, {folder.path()}));
  throw Failure(fill(kCannotLock, {path, std::strerror(error)}));
}

SubmissionLock::~SubmissionLock() {
  // Closing the descriptor gives the lock up; there is no separate unlock. A process that ends
  // without running this releases it too, as the system closes its descriptors.
  if (fd_ >= 0) close(fd_);
}

}  // namespace hollow::poster
