// The sbatch options a user gives after '--', read as sbatch reads them
// (getopt_long's rules: a long name shortened while it stays unambiguous, a
// value after '=' or as the next argument, short options bundled) and
// shared out between the poster's two jobs. sbatch keeps the last of an
// option given twice, so an option that would take from the poster what it
// sets itself (its array, its logs, its requeueing, the answer it reads) is
// refused rather than passed on; a dependency holds the poster's first job,
// never the stitch's own wait for the strips; GPU requests go to the strips
// alone, and a mixed --gres or --tres-per-task is split between the two.
#pragma once

#include <string>
#include <vector>

namespace hollow::poster {

struct JobOptions {
  std::vector<std::string> strips;      // for the strips' array
  std::vector<std::string> stitch;      // for the stitch job
  std::vector<std::string> dependency;  // for whichever job is submitted first
  std::vector<std::string> partitions;  // the partitions named, in order ("" none)
  bool gpu = false;                     // a GPU is requested for each strip
  bool ownCpus = false;                 // the CPUs a strip takes are asked for (--cpus-per-task, --exclusive)
};

// The options as given, in their order; throws command::UsageError naming
// an option the poster sets itself, one sbatch could read two ways, a value
// that is missing, or an argument sbatch would take for the job's script.
JobOptions shareOut(const std::vector<std::string>& given);

}  // namespace hollow::poster
