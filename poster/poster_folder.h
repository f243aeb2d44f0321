// A poster's own folder, made inside the shared folder for one poster, and
// the files in it, as this command writes them and as the first release's
// script wrote them (both are resumed):
//   poster          the settings, NUL-separated NAME=VALUE records: size,
//                   samples, depth, strips, retries, output
//   sbatch-options  the sbatch options given after '--', NUL-separated
//   strips.txt      the strips' regions, X,0,W,H a line; line K is strip
//                   K's, in the order the workers claim them (dearest
//                   first as this command orders them, from the left as
//                   the first release did)
//   jobs            the ids of every job submitted for it, one a line
//   claimant-J_T    worker T of the strips' array J: "J_T" and a line break
//   claim-K         strip K is claimed: a hard link to its worker's
//                   claimant file, made at once with what it holds, so
//                   that of workers racing for a strip one has it
//   part-K.png      strip K's part, under that name only once it is whole
//   retried-K       strip K was tried more than once
//   failed-K        strip K gave up; its gap is named by the stitch
//   worker-T.log    worker T's log (strip-K.log strip K's, in a folder of
//                   the first release or of a release that gave each strip
//                   a task), stitch.log the stitch job's
//   stitched        the picture is in place and the parts are gone
#pragma once

#include <sys/stat.h>

#include <string>
#include <vector>

#include "picture.h"

namespace hollow::poster {

// The settings as the poster file holds them, each as written.
struct SavedSettings {
  std::string size, samples, depth, strips, retries, output;
};

class PosterFolder {
 public:
  // `path`: absolute, as every node names it.
  explicit PosterFolder(std::string path) : path_(std::move(path)) {}
  const std::string& path() const { return path_; }

  std::string file(const std::string& name) const { return path_ + "/" + name; }
  std::string part(int strip) const { return file("part-" + std::to_string(strip) + ".png"); }
  std::string retriedMark(int strip) const { return file("retried-" + std::to_string(strip)); }
  std::string failedMark(int strip) const { return file("failed-" + std::to_string(strip)); }
  std::string stitchedMark() const { return file("stitched"); }
  std::string stitchLog() const { return file("stitch.log"); }
  std::string claim(int strip) const { return file("claim-" + std::to_string(strip)); }

  // Claims strip `strip` for the worker `worker` ("J_T"): true where this
  // call made the claim, false where the strip was claimed before (by
  // anyone). Throws Failure where the folder cannot take a claim.
  bool claimStrip(int strip, const std::string& worker) const;
  // The worker that claimed the strip ("" where none has).
  std::string claimant(int strip) const;
  // Removes every claim and claimant file: claims of jobs that have ended.
  void clearClaims() const;

  // Whether it holds the two files a poster has (poster, strips.txt).
  bool isPoster() const;

  // The settings; throws Failure naming the file where it cannot be read, a
  // record is not NAME=VALUE, a name is not one of the six or is there twice
  // or not at all.
  SavedSettings readSettings() const;
  // Makes the poster file (it must not exist yet) with the settings.
  void writeSettings(const SavedSettings& settings) const;

  // The regions of strips.txt, line by line, checked as this command wrote
  // them: `count` lines (any number where it is -1) of "X,0,W,H" (plain decimals, a line break after
  // each, nothing else) for the width x height picture, which together
  // cover it exactly once, side by side. Throws Failure saying what is wrong.
  std::vector<picture::Rect> readStrips(int width, int height, int count) const;
  void writeStrips(const std::vector<picture::Rect>& strips) const;

  // The sbatch options saved (none where there are none).
  std::vector<std::string> readSbatchOptions() const;
  void writeSbatchOptions(const std::vector<std::string>& options) const;

  // The ids of the jobs submitted for it; throws Failure where the file
  // holds anything but job ids, one a line.
  std::vector<std::string> readJobs() const;
  void addJob(const std::string& id) const;

  // Removes a file of the poster's, where it is there; throws Failure
  // where it is there and cannot be removed.
  void remove(const std::string& path) const;

  // Makes an empty mark file (retried-K, failed-K, stitched).
  void mark(const std::string& path) const;
  // How many of the strips have a part, a retried mark or a failed mark.
  int countOf(int strips, std::string (PosterFolder::*name)(int) const) const;

 private:
  std::string path_;
};

// The poster is being submitted: its folder is held for as long as this
// lives, so that two submissions for one poster never both submit. Held by
// a lock on its poster file (an open file description's lock, which NFS
// carries to every client); throws Failure where another holds it.
class SubmissionLock {
 public:
  explicit SubmissionLock(const PosterFolder& folder);
  ~SubmissionLock();
  SubmissionLock(const SubmissionLock&) = delete;
  SubmissionLock& operator=(const SubmissionLock&) = delete;

 private:
  int fd_ = -1;
};

// A strip's region as strips.txt and hollow-still --strips write it:
// "X,0,W,H" with plain decimals; false for anything else.
bool parseStripRegion(const std::string& text, picture::Rect& region);

// What keeps the strips from covering the width x height picture exactly
// once, side by side, each of its whole height ("" where nothing does).
std::string stripsFault(const std::vector<picture::Rect>& strips, int width, int height);

}  // namespace hollow::poster
