#include "poster_options.h"

#include <cstdlib>

#include "command_line_messages.h"
#include "option_table.h"
#include "options.h"
#include "poster_messages.h"
#include "read_text.h"
#include "standard_streams.h"

namespace hollow::poster {

using command::fill;
using command::UsageError;

namespace {

// The runs an option has a use in.
constexpr unsigned kSubmits = 1u << 0;
constexpr unsigned kResumes = 1u << 1;
constexpr unsigned kStripJobs = 1u << 2;
constexpr unsigned kStitchJobs = 1u << 3;
constexpr unsigned kEveryRun = kSubmits | kResumes | kStripJobs | kStitchJobs;

// The command's options, once: X(row, name, value, runs, letter, needs, help).
#define HOLLOW_POSTER_OPTIONS(X)                                                                                 \
  X(kSize, "size", "WxH", kSubmits | kStripJobs | kStitchJobs, 0, "a value",                                     \
    "picture size in pixels, up to 65535 a side")                                                                \
  X(kSamples, "samples", "N", kSubmits | kStripJobs, 0, "a value", "N x N samples a pixel, 1 to 16 (default 1)") \
  X(kDepth, "depth", "8|16", kSubmits | kStripJobs, 0, "a value", "bits a channel (default 8)")                  \
  X(kStrips, "strips", "N", kSubmits, 0, "a value",                                                              \
    "vertical strips of equal cost (as hollow-still\n"                                                           \
    "--strips measures them here), which a worker a node\n"                                                      \
    "claims one by one (default: four a node of the\n"                                                           \
    "partition, so that a node that is done takes the\n"                                                         \
    "next; at most one a column, and as many as the\n"                                                           \
    "cluster's MaxArraySize)")                                                                                   \
  X(kOrder, "order", "ORDER", kSubmits, 0, "a value",                                                            \
    "the order the workers claim the strips in:\n"                                                               \
    "dearest-first (the default; by the measured cost,\n"                                                        \
    "so that the cheap strips fill in at the end) or\n"                                                          \
    "left-to-right")                                                                                             \
  X(kRetries, "retries", "N", kSubmits | kStripJobs, 0, "a value",                                               \
    "times a strip whose still fails is tried again, 0\n"                                                        \
    "to 10 (default 2); a worker whose node dies is\n"                                                           \
    "rerun by Slurm and draws its strips again")                                                                 \
  X(kFolder, "folder", "DIR", kSubmits, 0, "a value",                                                            \
    "folder every node can read and write (shared\n"                                                             \
    "storage): each poster gets a folder of its own in\n"                                                        \
    "it, for its parts and logs")                                                                                \
  X(kOutput, "output", "FILE", kSubmits | kStitchJobs, 0, "a file name",                                         \
    "the picture (default DIR/picture.png), a file on\n"                                                         \
    "the shared storage, checked by hollow-stitch's own\n"                                                       \
    "rules")                                                                                                     \
  X(kResume, "resume", "POSTER_FOLDER", kResumes, 0, "a value",                                                  \
    "submits again only the strips of that poster whose\n"                                                       \
    "parts are missing, not whole or of another\n"                                                               \
    "picture, then the stitch, with the poster's own\n"                                                          \
    "settings, after every check of a first run")                                                                \
  X(kWait, "wait", nullptr, kSubmits | kResumes, 0, "",                                                          \
    "wait for the picture, saying where the poster\n"                                                            \
    "stands; exit 0 once it is in place, 1 if not")                                                              \
  X(kStripJob, "strip-job", "POSTER_FOLDER", kStripJobs, 0, "a value",                                           \
    "claim and draw that poster's strips until none is\n"                                                        \
    "left: a worker of the strips' job, which Slurm runs\n"                                                      \
    "(with --still and the picture's values)")                                                                   \
  X(kStitchJob, "stitch-job", "POSTER_FOLDER", kStitchJobs, 0, "a value",                                        \
    "join that poster's parts into --output: the stitch\n"                                                       \
    "job, which Slurm runs (with --stitch and --size)")                                                          \
  X(kStill, "still", "PATH", kStripJobs, 0, "a value", "the hollow-still a strip job draws with")                \
  X(kStitch, "stitch", "PATH", kStitchJobs, 0, "a value", "the hollow-stitch the stitch job joins with")         \
  X(kGpu, "gpu", nullptr, kStripJobs, 0, "",                                                                     \
    "a strip job draws on the GPU Slurm gave its task\n"                                                         \
    "(hollow-still --device assigned) and leaves the\n"                                                          \
    "CPU driver's threads alone")                                                                                \
  X(kHelp, "help", nullptr, kEveryRun, 'h', "", "show this text")                                                \
  X(kVersion, "version", nullptr, kEveryRun, 0, "", "show the version")

#define HOLLOW_OPTION_ROW(row, name, value, runs, letter, needs, help) row,
enum Row : size_t { HOLLOW_POSTER_OPTIONS(HOLLOW_OPTION_ROW) };
#define HOLLOW_OPTION_ENTRY(row, name, value, runs, letter, needs, help) {name, value, help, letter, needs},
const command::OptionTable kOptions = {HOLLOW_POSTER_OPTIONS(HOLLOW_OPTION_ENTRY)};
#define HOLLOW_OPTION_RUNS(row, name, value, runs, letter, needs, help) runs,
constexpr unsigned kRunsOf[] = {HOLLOW_POSTER_OPTIONS(HOLLOW_OPTION_RUNS)};

constexpr char kOrderDearestFirst[] = "dearest-first", kOrderLeftToRight[] = "left-to-right";

const char* const kSbatchHelp =
    "what follows goes to sbatch: --partition,\n"
    "--account, --time, ... Each worker takes a whole\n"
    "node (--exclusive) unless --cpus-per-task or a GPU\n"
    "request is given here (then a worker a strip). GPU requests (--gpus,\n"
    "--gpus-per-task, --gres=gpu:..., shard or mps,\n"
    "--tres-per-task=gres/gpu:...) go to the strips\n"
    "only; --dependency holds the poster's first job.\n"
    "Options the poster sets itself (--array, --output,\n"
    "--error, --open-mode, --requeue, --no-requeue,\n"
    "--parsable, --wrap, --test-only, --wait) are\n"
    "refused.";

const char* const kUsageTop =
    "usage: hollow-cluster-poster --size WxH --folder DIR [OPTION]... [-- SBATCH_OPTION...]\n"
    "       hollow-cluster-poster --resume POSTER_FOLDER [--wait] [-- SBATCH_OPTION...]\n"
    "Draws the picture on a Slurm cluster: a job array of workers, one a node, that\n"
    "claim the strips one by one, then their stitch.\n"
    "\n";

const char* const kUsageEnd =
    "\n"
    "hollow-still and hollow-stitch are taken from HOLLOW_STILL and HOLLOW_STITCH,\n"
    "else from beside this command, else from PATH; each node must see them, and\n"
    "this command, at the same path. Each task runs the CPU driver with as many\n"
    "threads as Slurm gave it CPUs; where GPUs are requested, it draws on the GPU\n"
    "Slurm gave it instead. HOLLOW_POLL_SECONDS=\"FIRST LONGEST\" sets the pauses\n"
    "of --wait (default \"1 30\").\n"
    "Prints the job ids and where the picture will appear. Exit status: 0 submitted\n"
    "(with --wait: the picture is in place), 1 Slurm refused or a job failed,\n"
    "2 the command line is wrong.\n";

// What each run is, as its refusals say it.
const char* runOption(Run run) {
  switch (run) {
    case Run::kResume:
      return "--resume";
    case Run::kStripJob:
      return "--strip-job";
    case Run::kStitchJob:
      return "--stitch-job";
    case Run::kSubmit:
      break;
  }
  return "";
}

unsigned runsOf(Run run) {
  switch (run) {
    case Run::kResume:
      return kResumes;
    case Run::kStripJob:
      return kStripJobs;
    case Run::kStitchJob:
      return kStitchJobs;
    case Run::kSubmit:
      break;
  }
  return kSubmits;
}

// The run asked for, and no option it has no use for.
Run chosenRun(const std::vector<size_t>& given) {
  Run run = Run::kSubmit;
  for (size_t row : given) {
    const Run asked = row == kResume      ? Run::kResume
                      : row == kStripJob  ? Run::kStripJob
                      : row == kStitchJob ? Run::kStitchJob
                                          : Run::kSubmit;
    if (asked == Run::kSubmit) continue;
    if (run != Run::kSubmit && run != asked) throw UsageError(fill(kTwoRuns, {runOption(run), runOption(asked)}));
    run = asked;
  }
  for (size_t row : given) {
    if (kRunsOf[row] & runsOf(run)) continue;
    const std::string option = command::spelled(kOptions[row]);
    if (run == Run::kResume) throw UsageError(fill(kResumeTakesNoSettings, {}));
    if (run == Run::kSubmit) throw UsageError(fill(kOnlyForJobs, {option}));
    throw UsageError(fill(kNotInJob, {runOption(run), option}));
  }
  return run;
}

}  // namespace

Request readRequest(int argc, char** argv) {
  Request request;
  std::vector<size_t> given;
  command::readCommandLine(
      argc, argv, kOptions,
      [&](size_t row, const char* value) {
        given.push_back(row);
        const std::string text = value ? value : "";
        switch (row) {
          case kSize:
            request.size = text;
            break;
          case kSamples:
            request.samples = text;
            break;
          case kDepth:
            request.depth = text;
            break;
          case kStrips:
            request.strips = text;
            break;
          case kOrder:
            if (text != kOrderDearestFirst && text != kOrderLeftToRight) throw UsageError(fill(kOrderWrong, {text}));
            request.order = text == kOrderDearestFirst ? Order::kDearestFirst : Order::kLeftToRight;
            break;
          case kRetries:
            request.retries = text;
            break;
          case kFolder:
            request.folder = text;
            break;
          case kOutput:
            request.output = text;
            request.outputGiven = true;
            break;
          case kResume:
            request.resume = text;
            break;
          case kWait:
            request.wait = true;
            break;
          case kStripJob:
          case kStitchJob:
            request.posterFolder = text;
            break;
          case kStill:
            request.still = text;
            break;
          case kStitch:
            request.stitch = text;
            break;
          case kGpu:
            request.gpu = true;
            break;
          case kHelp:
            std::exit(command::writeAnswer(
                kProgram, (kUsageTop + command::optionsHelp(kOptions, kSbatchHelp) + kUsageEnd).c_str()));
          case kVersion:
            std::exit(command::writeVersion(kProgram));
        }
      },
      [](const char* operand) { throw UsageError(fill(command::kUnknownArgument, {operand})); },
      [&](const char* option) {
        request.sbatchOptions.push_back(option);
        request.sbatchOptionsGiven = true;
      });
  request.run = chosenRun(given);
  if (request.sbatchOptionsGiven && (request.run == Run::kStripJob || request.run == Run::kStitchJob))
    throw UsageError(fill(command::kUnknownArgument, {request.sbatchOptions.front()}));
  switch (request.run) {
    case Run::kSubmit:
      if (request.size.empty()) throw UsageError(fill(kSizeNeeded, {}));
      break;
    case Run::kResume:
      if (request.resume.empty()) throw UsageError(fill(kResumeNeedsFolder, {}));
      break;
    case Run::kStripJob:
      if (request.still.empty() || request.size.empty())
        throw UsageError(fill(kJobNeeds, {"--strip-job", "--still and --size"}));
      break;
    case Run::kStitchJob:
      if (request.stitch.empty() || request.size.empty() || request.output.empty())
        throw UsageError(fill(kJobNeeds, {"--stitch-job", "--stitch, --size and --output"}));
      break;
  }
  return request;
}

namespace {

// The still's own reading of these options (each written OPTION=VALUE, so
// that no value is taken for an option).
still::Options stillReads(std::vector<std::string> arguments) {
  arguments.insert(arguments.begin(), "hollow-still");
  std::vector<char*> argv;
  for (std::string& a : arguments) argv.push_back(a.data());
  argv.push_back(nullptr);
  return still::parseOptions(static_cast<int>(arguments.size()), argv.data());
}

}  // namespace

Picture checkedPicture(const std::string& size, const std::string& samples, const std::string& depth) {
  const still::Options read = stillReads({"--size=" + size, "--samples=" + samples, "--depth=" + depth});
  return {size, read.width, read.height, read.samples, read.depth};
}

int checkedStrips(const Picture& picture, const std::string& strips) {
  return stillReads({"--size=" + picture.size, "--samples=" + std::to_string(picture.samples), "--strips=" + strips})
      .strips;
}

int checkedRetries(const std::string& retries) {
  const std::optional<long long> value = wholeNumber(retries, kMostRetries);
  if (!value) throw UsageError(fill(kRetriesWrong, {std::to_string(kMostRetries), retries}));
  return static_cast<int>(*value);
}

}  // namespace hollow::poster
