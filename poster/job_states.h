// Slurm's job states, as its documentation lists them (squeue(1), JOB
// STATE CODES): which are the end of a job, and which of the rest mean it
// waits to run, runs, or is held until someone releases it.
#pragma once

#include <string>

namespace hollow::poster {

enum class StateKind {
  kWaiting,  // queued, or being requeued: it will run
  kRunning,  // it has its allocation
  kHeld,     // it waits for someone to release it
  kEnded,    // it has ended and will not run again by itself
};

// X(state, kind, what the watcher says of it)
#define HOLLOW_JOB_STATES(X)                                                        \
  X(BOOT_FAIL, kEnded, "boot_fail")                                                 \
  X(CANCELLED, kEnded, "cancelled")                                                 \
  X(COMPLETED, kEnded, "done")                                                      \
  X(CONFIGURING, kWaiting, "pending")                                               \
  X(COMPLETING, kRunning, "completing")                                             \
  X(DEADLINE, kEnded, "deadline")                                                   \
  X(FAILED, kEnded, "failed")                                                       \
  X(NODE_FAIL, kEnded, "node_fail")                                                 \
  X(OUT_OF_MEMORY, kEnded, "out_of_memory")                                         \
  X(PENDING, kWaiting, "pending")                                                   \
  X(PREEMPTED, kEnded, "preempted")                                                 \
  X(RUNNING, kRunning, "running")                                                   \
  X(RESV_DEL_HOLD, kHeld, "held")                                                   \
  X(REQUEUE_FED, kWaiting, "pending")                                               \
  X(REQUEUE_HOLD, kHeld, "held")                                                    \
  X(REQUEUED, kWaiting, "pending")                                                  \
  X(RESIZING, kRunning, "resizing")                                                 \
  /* its sibling started on another cluster of the federation: here it has ended */ \
  X(REVOKED, kEnded, "revoked")                                                     \
  X(SIGNALING, kRunning, "signaling")                                               \
  /* requeued and held after a special exit value, set by the site's epilog */      \
  X(SPECIAL_EXIT, kEnded, "special_exit")                                           \
  X(STAGE_OUT, kRunning, "stage_out")                                               \
  X(STOPPED, kRunning, "stopped")                                                   \
  X(SUSPENDED, kRunning, "suspended")                                               \
  X(TIMEOUT, kEnded, "timeout")

struct JobState {
  const char* name;  // as squeue prints it
  StateKind kind;
  const char* said;  // as the watcher says it
};

// The documented state of that name, or nullptr for a word Slurm does not document.
const JobState* documentedState(const std::string& name);

// Whether a pending job's reason is a hold (scontrol hold, or an
// administrator's): it waits for someone to release it.
bool heldReason(const std::string& reason);

}  // namespace hollow::poster
