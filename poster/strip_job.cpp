// The strip job: one task of the strips' array.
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

int drawStrip(const Request& request) {
  const Picture picture = checkedPicture(request.size, request.samples, request.depth);
  const int retries = checkedRetries(request.retries);
  const PosterFolder folder(request.posterFolder);
  int id = 0;
  try {
    const std::optional<long long> task = slurmValue(kTaskId);
    if (!task) throw WrongVariable{fill(kNotATask, {kTaskId.name})};
    id = static_cast<int>(std::min<long long>(*task, INT_MAX));
  } catch (const WrongVariable& wrong) {
    // No strip to mark: which one this is, is what is not known.
    std::fprintf(stderr, "%s: %s\n", kProgram, wrong.message.c_str());
    return command::kExitFailure;
  }
  // From here on every failure is this strip's: named, and marked failed.
  const std::string strip = std::to_string(id);
  auto giveUp = [&](const std::string& why) {
    say(fill(kStripCannotStart, {strip, why}));
    folder.mark(folder.failedMark(id));
    return command::kExitFailure;
  };
  Rect region;
  std::optional<long long> restarts;
  std::vector<std::string> device;
  try {
    const std::vector<Rect> strips = folder.readStrips(picture.width, picture.height, -1);
    if (id >= static_cast<int>(strips.size())) return giveUp(fill(kNoRegion, {folder.path()}));
    region = strips[id];
    restarts = slurmValue(kRestarts);
    if (request.gpu) {
      device = {"--device=assigned"};
    } else {
      std::optional<long long> cpus = slurmValue(kCpusPerTask);
      if (!cpus) cpus = slurmValue(kCpusOnNode);
      // Without either, the still counts the processors the task may run on.
      if (cpus)
        setenv(driver::kThreadsSetting.name, std::to_string(*cpus).c_str(), 1);
      else
        unsetenv(driver::kThreadsSetting.name);
    }
  } catch (const WrongVariable& wrong) {
    return giveUp(wrong.message);
  } catch (const command::Failure& failure) {
    return giveUp(failure.what());
  }

  // A rerun after the node was lost counts as a retry too.
  if (restarts.value_or(0) > 0) folder.mark(folder.retriedMark(id));
  const std::string run = restarts ? fill(kStripRun, {std::to_string(*restarts + 1)}) : "";
  const std::string host = hostName(), tries = std::to_string(retries + 1);
  std::vector<std::string> still{request.still, "--size=" + picture.size,
                                 "--samples=" + std::to_string(picture.samples),
                                 "--depth=" + std::to_string(picture.depth), "--region=" + picture::rectText(region)};
  still.insert(still.end(), device.begin(), device.end());
  still.push_back("--output=" + folder.part(id));
  Streams own;
  own.captureOut = own.captureErr = false;
  for (int attempt = 1;; ++attempt) {
    say(fill(kStripTry, {strip, picture::rectText(region), host, std::to_string(attempt), tries, run}));
    const Finished drawn = runProgram(still, own);
    if (drawn.succeeded()) {
      unlink(folder.failedMark(id).c_str());
      return command::kExitDone;
    }
    // A refused request is refused again however often it is tried.
    if (attempt > retries || drawn.exitCode == command::kExitUsage) {
      say(fill(kStripGaveUp, {strip, drawn.ending(), std::to_string(attempt), tries}));
      folder.mark(folder.failedMark(id));
      return command::kExitFailure;
    }
    say(fill(kStripTryingAgain, {strip, drawn.ending()}));
    folder.mark(folder.retriedMark(id));
  }
}

}  // namespace hollow::poster
