// Slurm's clients (sbatch, squeue, scancel, sinfo, scontrol), found on PATH
// and run by argument vector, never through a shell; each answer read
// strictly as its manual page says it is written, anything else an error.
#pragma once

#include <string>
#include <vector>

namespace hollow::poster {

// Slurm's job ids are 32-bit numbers.
inline constexpr long long kMostJobId = 4294967295LL;

// Whether sbatch is on PATH.
bool slurmInstalled();

// Submits a job with sbatch --parsable and `arguments` and returns its id
// (an array's own id for an array). sbatch's own words go to stderr as it
// says them. Throws Failure where it refuses, or where it answers with
// anything but "ID" or "ID;CLUSTER" on one line (--version, say).
// `what` names the job in the messages ("the strips' job array").
std::string submit(const std::vector<std::string>& arguments, const std::string& what);

// Cancels the jobs; "" once scancel has, else why not in its words.
std::string cancel(const std::vector<std::string>& ids);

// A job as the controller answers for it.
struct JobAnswer {
  enum class Kind {
    kKnown,     // states (one a line, an array's tasks each) and the first line's reason
    kGone,      // the controller does not know the id (long ended, or never there)
    kNoAnswer,  // the controller did not answer, or answered what cannot be read
  } kind = Kind::kNoAnswer;
  std::vector<std::string> states;  // documented state names (job_states.h) or other words squeue printed
  std::string reason;
  std::string said;  // with kNoAnswer, the first line of what was said instead
};
JobAnswer askJob(const std::string& id);

// The nodes of the partitions named, or of the default partition where none
// is; throws Failure where sinfo fails or names none.
int partitionNodes(const std::vector<std::string>& partitions);

// The controller's MaxArraySize: an array's task ids are below it; throws
// Failure where scontrol cannot say, or where it is 0 (job arrays turned
// off, so the strips' workers cannot be submitted).
long long maxArraySize();

}  // namespace hollow::poster
