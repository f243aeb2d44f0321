#include "slurm.h"

#include <set>

#include "errors.h"
#include "poster_messages.h"
#include "program_run.h"
#include "read_text.h"

namespace hollow::poster {

using command::Failure;
using command::fill;

namespace {

// A cluster's name as --parsable gives it after the id.
bool clusterName(const std::string& name) {
  return !name.empty() && name.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_-.") ==
                              std::string::npos;
}

// squeue's words for an id it does not know.
constexpr char kInvalidJobId[] = "Invalid job id specified";

// A state as squeue prints it: capitals and underscores.
bool stateWord(const std::string& word) {
  return !word.empty() && word.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZ_") == std::string::npos;
}

}  // namespace

bool slurmInstalled() { return !findProgram("sbatch").empty(); }

std::string submit(const std::vector<std::string>& arguments, const std::string& what) {
  std::vector<std::string> argv{"sbatch", "--parsable"};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  Streams streams;
  streams.captureErr = false;
  const Finished run = runProgram(argv, streams);
  if (!run.ran()) throw Failure(fill(kCannotRunSlurm, {"sbatch", run.ending()}));
  if (run.exitCode != 0) throw Failure(fill(kSbatchRefused, {what}));
  // "ID\n" or "ID;CLUSTER\n", and nothing more.
  const std::string& out = run.out;
  const size_t end = out.size() && out.back() == '\n' ? out.size() - 1 : std::string::npos;
  const std::string line = end == std::string::npos ? out : out.substr(0, end);
  const size_t semicolon = line.find(';');
  const std::string id = line.substr(0, semicolon);
  const bool whole = end != std::string::npos && line.find('\n') == std::string::npos && wholeNumber(id, kMostJobId) &&
                     std::stoll(id) > 0 && (semicolon == std::string::npos || clusterName(line.substr(semicolon + 1)));
  if (!whole) throw Failure(fill(kSbatchAnswer, {out.substr(0, out.find('\n')), what}));
  return id;
}

std::string cancel(const std::vector<std::string>& ids) {
  std::vector<std::string> argv{"scancel"};
  argv.insert(argv.end(), ids.begin(), ids.end());
  const Finished run = runProgram(argv);
  return run.succeeded() ? "" : run.said();
}

JobAnswer askJob(const std::string& id) {
  // All states, so that an ended job still known is told from a gone one;
  // the state first, then the reason, which may hold spaces.
  const Finished run = runProgram({"squeue", "--noheader", "--jobs=" + id, "--states=all", "--format=%T %r"});
  JobAnswer answer;
  if (!run.ran()) {
    answer.said = fill(kCannotRunSlurm, {"squeue", run.ending()});
    return answer;
  }
  if (run.exitCode != 0) {
    if (run.err.find(kInvalidJobId) != std::string::npos) answer.kind = JobAnswer::Kind::kGone;
    answer.said = run.said();
    return answer;
  }
  for (const std::string& line : terminated(run.out, '\n')) {
    const size_t space = line.find(' ');
    const std::string state = line.substr(0, space);
    if (!stateWord(state)) {
      answer.said = fill(kClientAnswer, {"squeue", line});
      return answer;
    }
    if (answer.states.empty()) answer.reason = space == std::string::npos ? "" : line.substr(space + 1);
    answer.states.push_back(state);
  }
  answer.kind = answer.states.empty() ? JobAnswer::Kind::kGone : JobAnswer::Kind::kKnown;
  return answer;
}

int partitionNodes(const std::vector<std::string>& partitions) {
  std::vector<std::string> argv{"sinfo", "--noheader", "--Node", "--format=%N %P"};
  std::string list;
  for (const std::string& p : partitions) list += (list.empty() ? "" : ",") + p;
  if (!list.empty()) argv.push_back("--partition=" + list);
  const Finished run = runProgram(argv);
  if (!run.succeeded()) throw Failure(fill(kCannotAskNodes, {run.said()}));
  // One line a node and partition it is in; the default partition marked '*'.
  std::set<std::string> nodes;
  for (const std::string& line : terminated(run.out, '\n')) {
    const size_t space = line.find(' ');
    if (space == 0 || space == std::string::npos || line.find(' ', space + 1) != std::string::npos)
      throw Failure(fill(kCannotTellNodes, {fill(kClientAnswer, {"sinfo", line})}));
    const std::string partition = line.substr(space + 1);
    if (list.empty() && (partition.empty() || partition.back() != '*')) continue;
    nodes.insert(line.substr(0, space));
  }
  if (nodes.empty()) throw Failure(fill(kCannotTellNodes, {fill(kNoNodes, {list.empty() ? "default" : list})}));
  return static_cast<int>(nodes.size());
}

long long maxArraySize() {
  const Finished run = runProgram({"scontrol", "show", "config"});
  if (!run.succeeded()) throw Failure(fill(kCannotAskArraySize, {run.said()}));
  // "MaxArraySize            = 1001", once.
  constexpr char kName[] = "MaxArraySize";
  std::optional<long long> size;
  for (const std::string& line : terminated(run.out, '\n')) {
    if (line.compare(0, sizeof kName - 1, kName) != 0 || line.size() == sizeof kName - 1 ||
        line[sizeof kName - 1] != ' ')
      continue;
    const size_t equals = line.find_first_not_of(' ', sizeof kName - 1);
    const std::optional<long long> value =
        line.compare(equals, 2, "= ") == 0 ? wholeNumber(line.substr(equals + 2), kMostJobId) : std::nullopt;
    if (size || !value) throw Failure(fill(kCannotAskArraySize, {fill(kClientAnswer, {"scontrol", line})}));
    size = value;
  }
  if (!size) throw Failure(fill(kCannotAskArraySize, {fill(kClientAnswer, {"scontrol", "no MaxArraySize"})}));
  // 0 turns job arrays off: no worker could be submitted.
  if (*size == 0) throw Failure(fill(kArraysTurnedOff, {}));
  return *size;
}

}  // namespace hollow::poster
