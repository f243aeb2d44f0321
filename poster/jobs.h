// The poster's two jobs, as Slurm runs them on the nodes (through the fixed
// script poster/poster-job, which runs this command with the values the
// submission checked). No Slurm variable reaches a command or a number
// unchecked: each is read as the plain decimal Slurm writes, or the job
// says which is wrong and fails.
#pragma once

#include "poster_options.h"

namespace hollow::poster {

// One strip, as task SLURM_ARRAY_TASK_ID of the strips' array: its region
// from the poster's strips.txt, drawn by the still into its part, tried
// again up to --retries more times where the still fails on its own (not
// where it refuses the request, exit 2). retried-ID marks a strip that
// needed another try (a rerun after a requeue too), failed-ID one that gave
// up, which the stitch then names as a gap. On the CPU driver the still runs
// as many threads as Slurm gave the task CPUs; with --gpu it draws on the
// GPU Slurm gave the task. The exit status: 0 drawn, 1 not.
int drawStrip(const Request& request);

// The stitch, once every strip has ended however it ended: joins the parts
// that were drawn (listed to hollow-stitch on its standard input, so that
// any number fit), which refuses, naming the gaps, unless they cover the
// picture exactly once. Once the picture is in place, the poster is marked
// stitched and its parts removed, but never the picture itself. The exit
// status: 0 stitched, 1 not.
int stitchParts(const Request& request);

}  // namespace hollow::poster
