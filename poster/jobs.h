// The poster's two jobs (the strips' workers and the stitch), as Slurm runs them on the nodes (through the fixed
// script poster/poster-job, which runs this command with the values the
// submission checked). No Slurm variable reaches a command or a number
// unchecked: each is read as the plain decimal Slurm writes, or the job
// says which is wrong and fails.
#pragma once

#include "poster_options.h"

namespace hollow::poster {

// A worker, task SLURM_ARRAY_TASK_ID of the strips' array SLURM_ARRAY_JOB_ID
// ("J_T"), which keeps its node busy without a wait for the scheduler
// between strips: it claims the next strip no worker has claimed, in the
// order of the poster's strips.txt (the dearest first), draws it with the
// still into its part, and claims the next, until none is left. A strip is
// tried again up to --retries more times where the still fails on its own
// (not where it refuses the request, exit 2); one that gives up is marked
// failed-K, which the stitch then names as a gap, and the worker goes on
// with the next. Rerun by Slurm after its node died (SLURM_RESTART_COUNT),
// it first draws again the strips it had claimed whose parts are missing,
// each marked retried-K as a strip that needed another try is. On the CPU
// driver the still runs as many threads as Slurm gave the task CPUs; with
// --gpu it draws on the GPU Slurm gave the task. The exit status: 0 where
// every strip it tried in this run was drawn, 1 where one gave up.
int drawStrips(const Request& request);

// The stitch, once every strip has ended however it ended: joins the parts
// that were drawn (listed to hollow-stitch on its standard input, so that
// any number fit), which refuses, naming the gaps, unless they cover the
// picture exactly once. Once the picture is in place, the poster is marked
// stitched and its parts removed, but never the picture itself. The exit
// status: 0 stitched, 1 not.
int stitchParts(const Request& request);

}  // namespace hollow::poster
