// The strips' job: a worker of the strips' array, which claims strips and
// draws them until none is left.
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <optional>

#include "driver_setup.h"
#include "errors.h"
#include "exit_status.h"
#include "jobs.h"
#include "poster_folder.h"
#include "poster_messages.h"
#include "program_run.h"
#include "read_text.h"
#include "slurm.h"
#include "strip_plan.h"

namespace hollow::poster {

using command::fill;
using picture::Rect;

namespace {

// Slurm's variables, each a plain decimal: what it is said to be in a message.
struct SlurmVariable {
  const char* name;
  const char* kind;
  long long least, most;
};
constexpr SlurmVariable kArrayJobId{"SLURM_ARRAY_JOB_ID", "an array's job id", 1, kMostJobId};
constexpr SlurmVariable kTaskId{"SLURM_ARRAY_TASK_ID", "an array task's id", 0, kMostJobId};
constexpr SlurmVariable kRestarts{"SLURM_RESTART_COUNT", "a count of restarts", 0, kMostJobId};
// The CPUs Slurm gave the task, or the node: the CPU driver's threads.
constexpr SlurmVariable kCpusPerTask{"SLURM_CPUS_PER_TASK", "a count of CPUs", 1,
                                     static_cast<long long>(driver::kThreadsSetting.most)};
constexpr SlurmVariable kCpusOnNode{"SLURM_CPUS_ON_NODE", "a count of CPUs", 1,
                                    static_cast<long long>(driver::kThreadsSetting.most)};

// A variable that is not as Slurm writes it, said in its words.
struct WrongVariable {
  std::string message;
};

// The variable's value, or nothing where it is not set.
std::optional<long long> slurmValue(const SlurmVariable& variable) {
  const char* text = std::getenv(variable.name);
  if (!text || !*text) return std::nullopt;
  const std::optional<long long> value = wholeNumber(text, variable.most);
  if (!value || *value < variable.least)
    throw WrongVariable{fill(kSlurmVariableWrong, {variable.name, text, variable.kind})};
  return value;
}

void say(const std::string& line) {
  std::fprintf(stderr, "%s\n", line.c_str());
  std::fflush(stderr);
}

std::string hostName() {
  char name[HOST_NAME_MAX + 1] = {};
  if (gethostname(name, sizeof name - 1) != 0) return "an unnamed host";
  return name;
}

}  // namespace

int drawStrips(const Request& request) {
  const Picture picture = checkedPicture(request.size, request.samples, request.depth);
  const int retries = checkedRetries(request.retries);
  const PosterFolder folder(request.posterFolder);
  // Until the worker knows its strips, a failure is no strip's: the strips
  // stay unclaimed, for the other workers or a resume.
  std::string worker;
  auto cannotStart = [&](const std::string& why) {
    if (worker.empty())
      std::fprintf(stderr, "%s: %s\n", kProgram, why.c_str());
    else
      say(fill(kWorkerCannotStart, {worker, why}));
    return command::kExitFailure;
  };
  std::vector<Rect> strips;
  std::optional<long long> restarts;
  try {
    const std::optional<long long> job = slurmValue(kArrayJobId), task = slurmValue(kTaskId);
    if (!job) throw WrongVariable{fill(kNotATask, {kArrayJobId.name})};
    if (!task) throw WrongVariable{fill(kNotATask, {kTaskId.name})};
    // As Slurm names an array's task, and as its claims name it.
    worker = std::to_string(*job) + "_" + std::to_string(*task);
    restarts = slurmValue(kRestarts);
    // On a GPU the still takes the one Slurm gives (stripDrawArguments).
    if (!request.gpu) {
      std::optional<long long> cpus = slurmValue(kCpusPerTask);
      if (!cpus) cpus = slurmValue(kCpusOnNode);
      // Without either, the still counts the processors the task may run on.
      if (cpus)
        setenv(driver::kThreadsSetting.name, std::to_string(*cpus).c_str(), 1);
      else
        unsetenv(driver::kThreadsSetting.name);
    }
    strips = folder.readStrips(picture.width, picture.height, -1);
  } catch (const WrongVariable& wrong) {
    return cannotStart(wrong.message);
  } catch (const command::Failure& failure) {
    return cannotStart(failure.what());
  }

  const std::string host = hostName(), tries = std::to_string(retries + 1);
  const std::string run = restarts ? fill(kStripRun, {std::to_string(*restarts + 1)}) : "";
  // One strip, tried up to `retries` more times; false where it gave up.
  auto draw = [&](int id) {
    const std::string strip = std::to_string(id);
    const Rect& region = strips[id];
    std::vector<std::string> still{request.still};
    const std::vector<std::string> arguments = stripDrawArguments(picture, region, folder.part(id), request.gpu);
    still.insert(still.end(), arguments.begin(), arguments.end());
    Streams own;
    own.captureOut = own.captureErr = false;
    for (int attempt = 1;; ++attempt) {
      say(fill(kStripTry, {strip, picture::rectText(region), host, std::to_string(attempt), tries, run}));
      const Finished drawn = runProgram(still, own);
      if (drawn.succeeded()) {
        unlink(folder.failedMark(id).c_str());
        return true;
      }
      // A refused request is refused again however often it is tried.
      if (attempt > retries || drawn.exitCode == command::kExitUsage) {
        say(fill(kStripGaveUp, {strip, drawn.ending(), std::to_string(attempt), tries}));
        folder.mark(folder.failedMark(id));
        return false;
      }
      say(fill(kStripTryingAgain, {strip, drawn.ending()}));
      folder.mark(folder.retriedMark(id));
    }
  };
  const int count = static_cast<int>(strips.size());
  int drawn = 0, failed = 0;
  auto tally = [&](bool succeeded) { ++(succeeded ? drawn : failed); };
  struct stat s;
  try {
    // A rerun after the node was lost: first the strips this worker had
    // claimed and not finished (a rerun counts as a retry), then the rest.
    std::vector<bool> earlier(count, false);
    if (restarts.value_or(0) > 0)
      for (int id = 0; id < count; ++id) {
        if (folder.claimant(id) != worker) continue;
        earlier[id] = true;
        if (lstat(folder.part(id).c_str(), &s) == 0 || lstat(folder.failedMark(id).c_str(), &s) == 0) continue;
        folder.mark(folder.retriedMark(id));
        tally(draw(id));
      }
    // The next strip no worker has claimed, in strips.txt's order, until
    // none is left; one that is drawn already (a resumed poster's) is skipped.
    for (int id = 0; id < count; ++id) {
      if (earlier[id] || lstat(folder.part(id).c_str(), &s) == 0 || !folder.claimStrip(id, worker)) continue;
      tally(draw(id));
    }
  } catch (const command::Failure& failure) {
    say(fill(kWorkerStopped, {worker, failure.what()}));
    return command::kExitFailure;
  }
  say(fill(kWorkerDone, {worker, host, std::to_string(drawn), std::to_string(failed)}));
  return failed ? command::kExitFailure : command::kExitDone;
}

}  // namespace hollow::poster
