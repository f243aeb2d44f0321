#include "job_states.h"

namespace hollow::poster {

namespace {

#define HOLLOW_JOB_STATE_ENTRY(state, kind, said) {#state, StateKind::kind, said},
constexpr JobState kStates[] = {HOLLOW_JOB_STATES(HOLLOW_JOB_STATE_ENTRY)};

// The reasons Slurm gives a job that waits for a release: held by its user
// (scontrol hold, sbatch --hold) or by an administrator.
constexpr const char* kHoldReasons[] = {"JobHeldUser", "JobHeldAdmin"};

}  // namespace

const JobState* documentedState(const std::string& name) {
  for (const JobState& state : kStates)
    if (name == state.name) return &state;
  return nullptr;
}

bool heldReason(const std::string& reason) {
  for (const char* held : kHoldReasons)
    if (reason == held) return true;
  return false;
}

}  // namespace hollow::poster
