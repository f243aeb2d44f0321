#include "sbatch_options.h"

#include <algorithm>
#include <cstring>

#include "command_line_messages.h"
#include "errors.h"
#include "poster_messages.h"
#include "read_text.h"

namespace hollow::poster {

using command::fill;
using command::UsageError;

namespace {

enum class Takes { kNothing, kValue, kMaybe };  // getopt's no, required and optional argument

// What an option is to the poster.
enum class Use {
  kEveryJob,    // passed to both jobs
  kPartition,   // both jobs; the partitions the default strip count is taken from
  kOwnCpus,     // both jobs; a strip then takes the CPUs asked, not a whole node
  kFirstJob,    // the job submitted first (a dependency)
  kGpuRequest,  // the strips alone: each strip then draws on the GPU it is given
  kGpuDetail,   // the strips alone: how their GPUs are had
  kSplit,       // a list of resources: its GPUs to the strips, the rest to both
  kRefused,     // set by the poster itself: refused, for `why`
};

struct SbatchOption {
  const char* name;  // without its dashes
  char letter;       // its one-letter spelling, or 0
  Takes takes;
  Use use;
  const command::MessageForm* why = nullptr;  // with kRefused
};

constexpr Takes kNo = Takes::kNothing, kValue = Takes::kValue, kMaybe = Takes::kMaybe;

// sbatch's options (Slurm 22.05, as its manual page lists them, and
// --tres-per-task). An option not here is passed on as it stands: sbatch
// refuses what it does not know.
const SbatchOption kOptions[] = {
    {"account", 'A', kValue, Use::kEveryJob},
    {"acctg-freq", 0, kValue, Use::kEveryJob},
    {"array", 'a', kValue, Use::kRefused, &kBecauseArray},
    {"batch", 0, kValue, Use::kEveryJob},
    {"bb", 0, kValue, Use::kEveryJob},
    {"bbf", 0, kValue, Use::kEveryJob},
    {"begin", 'b', kValue, Use::kEveryJob},
    {"chdir", 'D', kValue, Use::kEveryJob},
    {"cluster-constraint", 0, kValue, Use::kEveryJob},
    {"clusters", 'M', kValue, Use::kEveryJob},
    {"comment", 0, kValue, Use::kEveryJob},
    {"constraint", 'C', kValue, Use::kEveryJob},
    {"container", 0, kValue, Use::kEveryJob},
    {"contiguous", 0, kNo, Use::kEveryJob},
    {"core-spec", 'S', kValue, Use::kEveryJob},
    {"cores-per-socket", 0, kValue, Use::kEveryJob},
    {"cpu-freq", 0, kValue, Use::kEveryJob},
    {"cpus-per-gpu", 0, kValue, Use::kGpuDetail},
    {"cpus-per-task", 'c', kValue, Use::kOwnCpus},
    {"deadline", 0, kValue, Use::kEveryJob},
    {"delay-boot", 0, kValue, Use::kEveryJob},
    {"dependency", 'd', kValue, Use::kFirstJob},
    {"error", 'e', kValue, Use::kRefused, &kBecauseLogs},
    {"exclude", 'x', kValue, Use::kEveryJob},
    {"exclusive", 0, kMaybe, Use::kOwnCpus},
    {"export", 0, kValue, Use::kEveryJob},
    {"export-file", 0, kValue, Use::kEveryJob},
    {"extra-node-info", 'B', kValue, Use::kEveryJob},
    {"get-user-env", 0, kMaybe, Use::kEveryJob},
    {"gid", 0, kValue, Use::kEveryJob},
    {"gpu-bind", 0, kValue, Use::kGpuDetail},
    {"gpu-freq", 0, kValue, Use::kGpuDetail},
    {"gpus", 'G', kValue, Use::kGpuRequest},
    {"gpus-per-node", 0, kValue, Use::kGpuRequest},
    {"gpus-per-socket", 0, kValue, Use::kGpuRequest},
    {"gpus-per-task", 0, kValue, Use::kGpuRequest},
    {"gres", 0, kValue, Use::kSplit},
    {"gres-flags", 0, kValue, Use::kEveryJob},
    {"help", 'h', kNo, Use::kRefused, &kBecauseQuestion},
    {"hint", 0, kValue, Use::kEveryJob},
    {"hold", 'H', kNo, Use::kEveryJob},
    {"ignore-pbs", 0, kNo, Use::kEveryJob},
    {"input", 'i', kValue, Use::kEveryJob},
    {"job-name", 'J', kValue, Use::kEveryJob},
    {"kill-on-invalid-dep", 0, kValue, Use::kEveryJob},
    {"licenses", 'L', kValue, Use::kEveryJob},
    {"mail-type", 0, kValue, Use::kEveryJob},
    {"mail-user", 0, kValue, Use::kEveryJob},
    {"mcs-label", 0, kValue, Use::kEveryJob},
    {"mem", 0, kValue, Use::kEveryJob},
    {"mem-bind", 0, kValue, Use::kEveryJob},
    {"mem-per-cpu", 0, kValue, Use::kEveryJob},
    {"mem-per-gpu", 0, kValue, Use::kGpuDetail},
    {"mincpus", 0, kValue, Use::kEveryJob},
    {"network", 0, kValue, Use::kEveryJob},
    {"nice", 0, kMaybe, Use::kEveryJob},
    {"no-kill", 'k', kMaybe, Use::kEveryJob},
    {"no-requeue", 0, kNo, Use::kRefused, &kBecauseRequeue},
    {"nodefile", 'F', kValue, Use::kEveryJob},
    {"nodelist", 'w', kValue, Use::kEveryJob},
    {"nodes", 'N', kValue, Use::kEveryJob},
    {"ntasks", 'n', kValue, Use::kEveryJob},
    {"ntasks-per-core", 0, kValue, Use::kEveryJob},
    {"ntasks-per-gpu", 0, kValue, Use::kGpuDetail},
    {"ntasks-per-node", 0, kValue, Use::kEveryJob},
    {"ntasks-per-socket", 0, kValue, Use::kEveryJob},
    {"open-mode", 0, kValue, Use::kRefused, &kBecauseLogs},
    {"output", 'o', kValue, Use::kRefused, &kBecauseLogs},
    {"overcommit", 'O', kNo, Use::kEveryJob},
    {"oversubscribe", 's', kNo, Use::kEveryJob},
    {"parsable", 0, kNo, Use::kRefused, &kBecauseAnswer},
    {"partition", 'p', kValue, Use::kPartition},
    {"power", 0, kValue, Use::kEveryJob},
    {"prefer", 0, kValue, Use::kEveryJob},
    {"priority", 0, kValue, Use::kEveryJob},
    {"profile", 0, kValue, Use::kEveryJob},
    {"propagate", 0, kMaybe, Use::kEveryJob},
    {"qos", 'q', kValue, Use::kEveryJob},
    {"quiet", 'Q', kNo, Use::kEveryJob},
    {"reboot", 0, kNo, Use::kEveryJob},
    {"requeue", 0, kNo, Use::kRefused, &kBecauseRequeue},
    {"reservation", 0, kValue, Use::kEveryJob},
    {"signal", 0, kValue, Use::kEveryJob},
    {"sockets-per-node", 0, kValue, Use::kEveryJob},
    {"spread-job", 0, kNo, Use::kEveryJob},
    {"switches", 0, kValue, Use::kEveryJob},
    {"test-only", 0, kNo, Use::kRefused, &kBecauseTestOnly},
    {"thread-spec", 0, kValue, Use::kEveryJob},
    {"threads-per-core", 0, kValue, Use::kEveryJob},
    {"time", 't', kValue, Use::kEveryJob},
    {"time-min", 0, kValue, Use::kEveryJob},
    {"tmp", 0, kValue, Use::kEveryJob},
    {"tres-per-task", 0, kValue, Use::kSplit},
    {"uid", 0, kValue, Use::kEveryJob},
    {"usage", 0, kNo, Use::kRefused, &kBecauseQuestion},
    {"use-min-nodes", 0, kNo, Use::kEveryJob},
    {"verbose", 'v', kNo, Use::kEveryJob},
    {"version", 'V', kNo, Use::kRefused, &kBecauseQuestion},
    {"wait", 'W', kNo, Use::kRefused, &kBecauseWait},
    {"wait-all-nodes", 0, kValue, Use::kEveryJob},
    {"wckey", 0, kValue, Use::kEveryJob},
    {"wrap", 0, kValue, Use::kRefused, &kBecauseScript},
};

// The GPU resources of Slurm's generic resources: whole GPUs, their shares
// (shard) and the CUDA multi-process service's (mps).
constexpr const char* kGpuResources[] = {"gpu", "shard", "mps"};

// The long option `typed` names, as getopt_long resolves it: the one of that
// name, else the only one it begins; nullptr for none. Throws where it
// begins several.
const SbatchOption* longOption(const std::string& typed) {
  std::vector<const SbatchOption*> begun;
  for (const SbatchOption& option : kOptions) {
    if (typed == option.name) return &option;
    if (std::strncmp(option.name, typed.c_str(), typed.size()) == 0) begun.push_back(&option);
  }
  if (begun.size() == 1) return begun.front();
  if (begun.empty()) return nullptr;
  std::string listed = std::string("--") + begun.front()->name;
  for (size_t i = 1; i < begun.size(); ++i)
    listed += (i + 1 < begun.size() ? ", --" : " or --") + std::string(begun[i]->name);
  throw UsageError(fill(kSbatchAmbiguous, {"--" + typed, listed}));
}

const SbatchOption* shortOption(char letter) {
  for (const SbatchOption& option : kOptions)
    if (option.letter == letter) return &option;
  return nullptr;
}

std::string joined(const std::vector<std::string>& items, char separator) {
  std::string text;
  for (const std::string& item : items) text += (text.empty() ? "" : std::string(1, separator)) + item;
  return text;
}

// What one resource of a --gres or --tres-per-task list names: "gpu" in
// "gpu:tesla:2", in "gres/gpu:1" and in "gres/gpu=1"; "cpu" in "cpu=4".
std::string resourceName(const std::string& item, bool tres) {
  constexpr size_t kGresPrefix = 5;  // "gres/" or "gres:"
  const bool generic = !tres || item.rfind("gres/", 0) == 0 || item.rfind("gres:", 0) == 0;
  const std::string rest = tres && generic ? item.substr(kGresPrefix) : item;
  const std::string name = rest.substr(0, rest.find_first_of(":="));
  return generic ? name : "tres:" + name;
}

bool isGpu(const std::string& resource) {
  return std::find_if(std::begin(kGpuResources), std::end(kGpuResources),
                      [&](const char* gpu) { return resource == gpu; }) != std::end(kGpuResources);
}

class Sharing {
 public:
  JobOptions jobs;

  // One option as given (its words) with its value, under its own name.
  void take(const SbatchOption& option, const std::vector<std::string>& words, const std::string& value) {
    switch (option.use) {
      case Use::kRefused:
        throw UsageError(fill(kSbatchOptionRefused, {std::string("--") + option.name, option.why->text}));
      case Use::kFirstJob:
        add(jobs.dependency, words);
        break;
      case Use::kGpuRequest:
        jobs.gpu = true;
        add(jobs.strips, words);
        break;
      case Use::kGpuDetail:
        add(jobs.strips, words);
        break;
      case Use::kSplit:
        takeResources(option, words, value);
        break;
      case Use::kPartition:
        for (const std::string& partition : split(value, ',')) jobs.partitions.push_back(partition);
        both(words);
        break;
      case Use::kOwnCpus:
        jobs.ownCpus = true;
        both(words);
        break;
      case Use::kEveryJob:
        both(words);
        break;
    }
  }
  // An option this reading does not know, as given: sbatch judges it.
  void unknown(const std::string& word) { both({word}); }

 private:
  static void add(std::vector<std::string>& to, const std::vector<std::string>& words) {
    to.insert(to.end(), words.begin(), words.end());
  }
  void both(const std::vector<std::string>& words) {
    add(jobs.strips, words);
    add(jobs.stitch, words);
  }
  // The strips get the whole list; the stitch all of it but the GPUs.
  void takeResources(const SbatchOption& option, const std::vector<std::string>& words, const std::string& value) {
    const bool tres = std::strcmp(option.name, "tres-per-task") == 0;
    std::vector<std::string> others;
    bool gpus = false;
    for (const std::string& item : split(value, ',')) {
      const std::string name = resourceName(item, tres);
      if (isGpu(name)) {
        gpus = true;
      } else {
        if (name == "tres:cpu") jobs.ownCpus = true;
        others.push_back(item);
      }
    }
    if (!gpus) return both(words);
    jobs.gpu = true;
    add(jobs.strips, words);
    if (!others.empty()) jobs.stitch.push_back(std::string("--") + option.name + "=" + joined(others, ','));
  }
};

}  // namespace

JobOptions shareOut(const std::vector<std::string>& given) {
  Sharing sharing;
  for (size_t i = 0; i < given.size(); ++i) {
    const std::string& word = given[i];
    // The value of an option that takes one, from its word or the next.
    auto nextValue = [&](const std::string& spelled) -> std::string {
      if (i + 1 >= given.size()) throw UsageError(fill(command::kNeedsValue, {spelled, "a value"}));
      return given[++i];
    };
    if (word.size() > 2 && word.compare(0, 2, "--") == 0) {
      const size_t equals = word.find('=');
      const std::string typed = word.substr(2, equals == std::string::npos ? std::string::npos : equals - 2);
      const SbatchOption* option = longOption(typed);
      if (!option) {
        sharing.unknown(word);
        continue;
      }
      const std::string spelled = std::string("--") + option->name;
      if (option->takes == Takes::kNothing && equals != std::string::npos)
        throw UsageError(fill(command::kTakesNoValue, {spelled, word.substr(equals + 1)}));
      if (option->takes == Takes::kValue && equals == std::string::npos) {
        const std::string value = nextValue(spelled);
        sharing.take(*option, {word, value}, value);
      } else {
        sharing.take(*option, {word}, equals == std::string::npos ? "" : word.substr(equals + 1));
      }
      continue;
    }
    if (word.size() > 1 && word[0] == '-' && word != "--") {
      // Letters bundled as getopt reads them: each that takes no value, then
      // at most one that takes the rest of the word (or the next word).
      for (size_t j = 1; j < word.size(); ++j) {
        const SbatchOption* option = shortOption(word[j]);
        if (!option) {
          sharing.unknown("-" + word.substr(j));
          break;
        }
        const std::string letter = std::string("-") + word[j], rest = word.substr(j + 1);
        if (option->takes == Takes::kNothing) {
          sharing.take(*option, {letter}, "");
          continue;
        }
        if (option->takes == Takes::kValue && rest.empty()) {
          const std::string value = nextValue(letter);
          sharing.take(*option, {letter, value}, value);
        } else {
          sharing.take(*option, {letter + rest}, rest);
        }
        break;
      }
      continue;
    }
    throw UsageError(fill(kSbatchOperand, {word}));
  }
  return sharing.jobs;
}

}  // namespace hollow::poster
