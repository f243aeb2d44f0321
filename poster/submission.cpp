#include "submission.h"

#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>

#include "errors.h"
#include "job_states.h"
#include "join.h"
#include "paths.h"
#include "picture_messages.h"
#include "picture_tag.h"
#include "png_input.h"
#include "poster_folder.h"
#include "poster_messages.h"
#include "program_run.h"
#include "sbatch_options.h"
#include "slurm.h"
#include "standard_streams.h"
#include "strip_plan.h"
#include "version.h"
#include "watcher.h"

namespace hollow::poster {

using command::Failure;
using command::fill;
using command::UsageError;
using picture::Rect;

namespace {

// The commands the jobs run on the nodes, and the one script Slurm is
// given for either job, which runs the command it is handed.
struct NodeCommands {
  std::string still, stitch, self, script;
};

// "hollow-still 1.1.0" from a still whose parts join with this release's:
// one that draws the very same picture (picture_tag.h's rule).
void checkStillRelease(const std::string& still) {
  const Finished run = runProgram({still, "--version"});
  if (!run.ran()) throw Failure(fill(kCannotRunCommand, {"hollow-still", still, run.ending()}));
  const std::string answer = run.out.substr(0, run.out.find('\n'));
  constexpr char kName[] = "hollow-still ";
  picture::PictureTag ours, theirs;
  ours.version = kVersion;
  theirs.version = answer.compare(0, sizeof kName - 1, kName) == 0 ? answer.substr(sizeof kName - 1) : "";
  if (!run.succeeded() || run.out != answer + "\n" || !picture::samePicture(ours, theirs))
    throw Failure(fill(kOtherRelease, {still, run.succeeded() ? answer : run.ending()}));
}

NodeCommands nodeCommands() {
  NodeCommands commands{nodeCommand("hollow-still", "HOLLOW_STILL"), nodeCommand("hollow-stitch", "HOLLOW_STITCH"),
                        thisCommand(), jobScript()};
  checkStillRelease(commands.still);
  return commands;
}

// The target, by the rules of a file the stitch job writes on a node (no
// device, FIFO or descriptor, nothing among the poster's own files), then
// by the stitcher's own (hollow-stitch --check).
void checkOutput(const std::string& output, const std::string& stitch, const std::string& posterFolder) {
  if (output.empty()) throw UsageError(fill(kOutputEmpty, {}));
  if (output == "-") throw UsageError(fill(kOutputStandard, {}));
  struct stat s;
  if (stat(output.c_str(), &s) == 0 && !S_ISREG(s.st_mode) && !S_ISDIR(s.st_mode))
    throw UsageError(fill(kOutputDevice, {output}));
  const std::string folder = targetFolder(output);
  if (inSystemFolder(output) || inSystemFolder(folder)) throw UsageError(fill(kOutputDescriptor, {output}));
  if (!posterFolder.empty() && sameFile(folder, posterFolder))
    throw UsageError(fill(kOutputAmongParts, {output, posterFolder}));
  const Finished run = runProgram({stitch, "--check", "--output=" + output});
  if (!run.ran()) throw Failure(fill(kCannotRunCommand, {"hollow-stitch", stitch, run.ending()}));
  if (run.exitCode == command::kExitUsage) throw UsageError(refusalOf(run.firstErrorLine(), "hollow-stitch"));
  if (run.exitCode != 0)
    throw Failure(refusalOf(run.said(), "hollow-stitch"));
}

void checkSlurm() {
  if (!slurmInstalled()) throw Failure(fill(kNoSbatch, {}));
}

// "1 task", "4 tasks".
std::string counted(long count, const std::string& what) {
  return std::to_string(count) + " " + what + (count == 1 ? "" : "s");
}

// Strip ids, listed short as sbatch lists an array's: "0-15", "1,2,5-9".
std::string arrayList(const std::vector<int>& ids) {
  constexpr size_t kShortestRange = 3;  // "1,2" is no longer than "1-2"
  std::string list;
  for (size_t i = 0; i < ids.size();) {
    size_t j = i;
    while (j + 1 < ids.size() && ids[j + 1] == ids[j] + 1) ++j;
    const std::string item =
        j - i + 1 >= kShortestRange ? std::to_string(ids[i]) + "-" + std::to_string(ids[j]) : std::to_string(ids[i]);
    list += (list.empty() ? "" : ",") + item;
    i = j - i + 1 >= kShortestRange ? j + 1 : i + 1;
  }
  return list;
}

// Everything a submission needs, checked.
struct Poster {
  Picture picture;
  int strips = 0, retries = 0;
  std::string output;
  JobOptions jobs;
  NodeCommands commands;
};

// The workers of the strips' array for `strips` strips: one a node of the
// partition (a worker keeps its node busy from strip to strip), but never
// more than the strips or than an array holds. Where a strip asks for its
// CPUs or a GPU, several share a node: then a worker a strip, each taking
// the next strip as it starts (one that starts once none is left ends at
// once). Where sinfo cannot say, a worker a strip too. `nodes`: the
// partition's, where they were counted already (0: ask sinfo).
int workerCount(int strips, const JobOptions& jobs, long long arraySize, int nodes) {
  int workers = strips;
  if (!jobs.gpu && !jobs.ownCpus) {
    try {
      workers = std::min(strips, nodes > 0 ? nodes : partitionNodes(jobs.partitions));
    } catch (const Failure&) {
    }
  }
  return static_cast<int>(std::min<long long>(workers, arraySize));
}

struct Submitted {
  std::string array, stitch;  // "" where none was submitted
};

// The strips' array of `workers` workers (none where 0), then the stitch
// after it. `submitted` is called once anything is.
Submitted submitJobs(const Poster& poster, const PosterFolder& folder, int workers,
                     const std::function<void()>& submitted) {
  const std::string log = logFolder(folder.path());
  const NodeCommands& c = poster.commands;
  Submitted ids;
  if (workers > 0) {
    std::vector<std::string> arguments{"--job-name=hollow-strips"};
    arguments.insert(arguments.end(), poster.jobs.strips.begin(), poster.jobs.strips.end());
    arguments.insert(arguments.end(), poster.jobs.dependency.begin(), poster.jobs.dependency.end());
    arguments.insert(arguments.end(), {"--array=0-" + std::to_string(workers - 1), "--nodes=1", "--ntasks=1"});
    // A worker takes a whole node unless its strips ask for their CPUs or a GPU.
    if (!poster.jobs.gpu && !poster.jobs.ownCpus) arguments.push_back("--exclusive");
    arguments.insert(arguments.end(),
                     {"--requeue", "--open-mode=append", "--output=" + log + "/worker-%a.log", c.script, c.self,
                      "--strip-job", folder.path(), "--still", c.still, "--size", poster.picture.size, "--samples",
                      std::to_string(poster.picture.samples), "--depth", std::to_string(poster.picture.depth),
                      "--retries", std::to_string(poster.retries)});
    if (poster.jobs.gpu) arguments.push_back("--gpu");
    ids.array = submit(arguments, "the strips' job array");
    submitted();
    folder.addJob(ids.array);
  }
  std::vector<std::string> arguments{"--job-name=hollow-stitch"};
  arguments.insert(arguments.end(), poster.jobs.stitch.begin(), poster.jobs.stitch.end());
  // The stitch runs once every strip has ended, however it ended: a strip
  // that failed leaves a gap, which hollow-stitch names, so it fails with it.
  if (!ids.array.empty())
    arguments.push_back("--dependency=afterany:" + ids.array);
  else
    arguments.insert(arguments.end(), poster.jobs.dependency.begin(), poster.jobs.dependency.end());
  arguments.insert(arguments.end(), {"--nodes=1", "--ntasks=1", "--requeue", "--open-mode=append",
                                     "--output=" + log + "/stitch.log", c.script, c.self, "--stitch-job", folder.path(),
                                     "--stitch", c.stitch, "--size", poster.picture.size, "--output", poster.output});
  try {
    ids.stitch = submit(arguments, "the stitch job");
  } catch (const Failure&) {
    if (ids.array.empty()) throw;
    const std::string why = cancel({ids.array});
    if (why.empty()) throw Failure(fill(kStitchRefusedArrayCancelled, {ids.array}));
    throw Failure(fill(kStitchRefusedCancelFailed, {ids.array, why, ids.array}));
  }
  submitted();
  folder.addJob(ids.stitch);
  return ids;
}

// What was submitted, on stdout; then, with --wait, the watch. `missing`:
// the strips a resume submitted again (nullptr for a first submission, which
// submits them all).
int report(const Request& request, const Poster& poster, const PosterFolder& folder, const Submitted& ids, int workers,
           const std::vector<int>* missing) {
  const std::string& work = folder.path();
  std::string text;
  if (missing && missing->empty())
    text = fill(kAllDrawn, {std::to_string(poster.strips)});
  else if (missing)
    text = fill(kStripsResubmitted, {ids.array, counted(workers, "worker"), std::to_string(missing->size()),
                                     counted(poster.strips, "strip"), arrayList(*missing), work});
  else
    text = fill(kStripsSubmitted, {ids.array, counted(workers, "worker"), counted(poster.strips, "strip"), work});
  text += "\n" + fill(kStitchSubmitted, {ids.stitch, folder.stitchLog()}) + "\n" + fill(kPosterLine, {work}) + "\n" +
          fill(kPictureLine, {poster.output}) + "\n";
  // The jobs are in by now: where their ids cannot be said, the exit says so.
  if (command::writeAnswer(kProgram, text.c_str()) != command::kExitDone) return command::kExitFailure;
  if (!request.wait) return command::kExitDone;
  return waitForPicture(folder, poster.strips, ids.stitch, poster.output, pollPauses());
}

// What a resume finds at a strip's part.
enum class PartFound {
  kNone,         // no file there
  kThisPosters,  // a whole part of this poster's strip
  kOther,        // read, and another picture's or strip's, or not whole
};

// What the file at `path` is, for this poster's strip `region`. Throws
// Failure, in the reader's words, where it is there but cannot be read
// (EIO, EACCES, ...): a part that may well be whole is never taken for
// another's.
PartFound partFound(const std::string& path, const Poster& poster, const Rect& region) {
  struct stat s;
  if (lstat(path.c_str(), &s) != 0) {
    if (errno == ENOENT) return PartFound::kNone;
    throw Failure(fill(kPartNotReadOnResume, {fill(picture::kPartUnreadable, {path, std::strerror(errno)})}));
  }
  try {
    picture::PictureTag expected{poster.picture.width,   poster.picture.height, region,
                                 poster.picture.samples, poster.picture.depth,  kVersion};
    {
      picture::PngInput part(path);
      const picture::PictureTag& tag = part.tag();
      const Rect& r = tag.region;
      if (!picture::samePicture(tag, expected) || r.x != region.x || r.y != region.y || r.width != region.width ||
          r.height != region.height)
        return PartFound::kOther;
    }
    stitch::verifyParts({path});
    return PartFound::kThisPosters;
  } catch (const Failure& failure) {
    // The reader says "cannot read the part 'PATH': why" for a system's
    // error, and other words for a file that is no whole part.
    const std::string unreadable = fill(picture::kPartUnreadable, {path, ""});
    const std::string said = failure.what();
    if (said.compare(0, unreadable.size(), unreadable) == 0) throw Failure(fill(kPartNotReadOnResume, {said}));
    return PartFound::kOther;
  }
}

// A poster folder made for a first submission: removed again unless
// something was submitted for it.
class NewPosterFolder {
 public:
  explicit NewPosterFolder(const std::string& shared) {
    std::string pattern = shared + "/hollow-poster.XXXXXX";
    if (!mkdtemp(pattern.data())) throw Failure(fill(kCannotMakePosterFolder, {shared, std::strerror(errno)}));
    path_ = pattern;
    // Every node's jobs read it, whatever the umask.
    chmod(path_.c_str(), 0755);
  }
  ~NewPosterFolder() {
    std::error_code ignored;
    if (!kept_) std::filesystem::remove_all(path_, ignored);
  }
  NewPosterFolder(const NewPosterFolder&) = delete;
  NewPosterFolder& operator=(const NewPosterFolder&) = delete;
  const std::string& path() const { return path_; }
  void keep() { kept_ = true; }

 private:
  std::string path_;
  bool kept_ = false;
};

}  // namespace

int submitPoster(const Request& request) {
  Poster poster;
  poster.picture = checkedPicture(request.size, request.samples, request.depth);
  poster.retries = checkedRetries(request.retries);
  const int asked = request.strips.empty() ? 0 : checkedStrips(poster.picture, request.strips);
  pollPauses();
  if (request.folder.empty()) throw UsageError(fill(kFolderNeeded, {}));
  struct stat s;
  if (stat(request.folder.c_str(), &s) != 0 || !S_ISDIR(s.st_mode) || access(request.folder.c_str(), W_OK | X_OK) != 0)
    throw UsageError(fill(kFolderNotWritable, {request.folder}));
  const std::string shared = absoluteFolder(request.folder);
  logFolder(shared);
  if (request.outputGiven && request.output.empty()) throw UsageError(fill(kOutputEmpty, {}));
  if (request.output == "-") throw UsageError(fill(kOutputStandard, {}));
  poster.output = request.outputGiven ? absolutePath(request.output) : shared + "/picture.png";
  poster.jobs = shareOut(request.sbatchOptions);
  checkSlurm();
  poster.commands = nodeCommands();
  checkOutput(poster.output, poster.commands.stitch, "");

  // Four strips a node of the partition, within what an array holds.
  const int nodes = asked ? 0 : partitionNodes(poster.jobs.partitions);
  const long long arraySize = maxArraySize();
  poster.strips = asked ? asked : defaultStrips(nodes, poster.picture.width, arraySize);
  bool measured = false;
  const std::vector<CostedStrip> costed =
      measuredStrips(poster.commands.still, poster.picture, poster.strips, measured);
  const std::vector<Rect> strips = arrayOrder(costed, request.order);
  checkStripDraw(poster.commands.still, poster.picture, strips, shared, poster.jobs.gpu, !measured);

  // Each poster has a folder of its own, so that no part of another can
  // fill a gap in it.
  NewPosterFolder made(shared);
  const PosterFolder folder(made.path());
  folder.writeSettings({poster.picture.size, std::to_string(poster.picture.samples),
                        std::to_string(poster.picture.depth), std::to_string(poster.strips),
                        std::to_string(poster.retries), poster.output});
  // Held while the jobs are submitted, not while they are watched: a resume
  // meanwhile is told they are queued.
  std::optional<SubmissionLock> lock(std::in_place, folder);
  folder.writeStrips(strips);
  folder.writeSbatchOptions(request.sbatchOptions);
  const int workers = workerCount(poster.strips, poster.jobs, arraySize, nodes);
  const Submitted ids = submitJobs(poster, folder, workers, [&] { made.keep(); });
  lock.reset();
  return report(request, poster, folder, ids, workers, nullptr);
}

int resumePoster(const Request& request) {
  struct stat s;
  if (stat(request.resume.c_str(), &s) != 0 || !S_ISDIR(s.st_mode))
    throw UsageError(fill(kResumeNotAFolder, {request.resume}));
  const PosterFolder folder(absoluteFolder(request.resume));
  if (!folder.isPoster()) throw UsageError(fill(kNotAPoster, {folder.path()}));
  // Held while the jobs are submitted, not while they are watched.
  std::optional<SubmissionLock> lock(std::in_place, folder);
  const SavedSettings saved = folder.readSettings();

  // Every check of a first run, on what the poster holds.
  Poster poster;
  try {
    poster.picture = checkedPicture(saved.size, saved.samples, saved.depth);
    poster.strips = checkedStrips(poster.picture, saved.strips);
    poster.retries = checkedRetries(saved.retries);
    // "" and "-" are refused by the output's own rules below.
    if (!saved.output.empty() && saved.output != "-" && saved.output.front() != '/')
      throw UsageError(fill(kSavedOutputNotAbsolute, {saved.output}));
    poster.output = saved.output;
    if (!request.sbatchOptionsGiven) poster.jobs = shareOut(folder.readSbatchOptions());
  } catch (const UsageError& e) {
    throw UsageError(fill(kSavedSettingWrong, {folder.path(), e.what()}));
  }
  // Those given now take the place of the poster's own.
  if (request.sbatchOptionsGiven) poster.jobs = shareOut(request.sbatchOptions);
  pollPauses();
  logFolder(folder.path());
  const std::vector<Rect> strips = folder.readStrips(poster.picture.width, poster.picture.height, poster.strips);
  checkSlurm();
  poster.commands = nodeCommands();
  try {
    checkOutput(poster.output, poster.commands.stitch, folder.path());
  } catch (const UsageError& e) {
    throw UsageError(fill(kSavedSettingWrong, {folder.path(), e.what()}));
  }
  if (access(folder.stitchedMark().c_str(), F_OK) == 0) {
    return command::writeAnswer(kProgram, (fill(kAlreadyStitched, {folder.path(), poster.output}) + "\n").c_str());
  }

  // Jobs of this poster that may still run would draw the same strips.
  for (const std::string& job : folder.readJobs()) {
    const JobAnswer answer = askJob(job);
    if (answer.kind == JobAnswer::Kind::kNoAnswer) throw Failure(fill(kCannotAskQueued, {job, answer.said}));
    for (const std::string& state : answer.states) {
      const JobState* documented = documentedState(state);
      if (!documented || documented->kind != StateKind::kEnded) throw Failure(fill(kStillQueued, {job, job}));
    }
  }

  // The parts that count are this poster's and whole; the rest are drawn
  // again. One that cannot be read refuses the resume.
  std::vector<int> missing;
  std::vector<Rect> missingStrips;
  std::vector<bool> other(poster.strips, false);
  for (int k = 0; k < poster.strips; ++k) {
    const PartFound found = partFound(folder.part(k), poster, strips[k]);
    if (found == PartFound::kThisPosters) continue;
    other[k] = found == PartFound::kOther;
    missing.push_back(k);
    missingStrips.push_back(strips[k]);
  }
  int workers = 0;
  if (!missing.empty()) {
    workers = workerCount(static_cast<int>(missing.size()), poster.jobs, maxArraySize(), 0);
    checkStripDraw(poster.commands.still, poster.picture, missingStrips, folder.path(), poster.jobs.gpu, false);
  }
  // Nothing is removed until nothing more can refuse: with no job of the
  // poster left, its claims are stale (the workers submitted now claim
  // every strip that is not drawn), and so are the parts that are not its
  // own and the failures of the strips drawn again.
  folder.clearClaims();
  for (int k : missing) {
    try {
      if (other[k]) folder.remove(folder.part(k));
      folder.remove(folder.failedMark(k));
    } catch (const Failure& failure) {
      throw Failure(fill(kCannotRemovePart, {failure.what()}));
    }
  }
  const Submitted ids = submitJobs(poster, folder, workers, [] {});
  lock.reset();
  return report(request, poster, folder, ids, workers, &missing);
}

}  // namespace hollow::poster
