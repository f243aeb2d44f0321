// --wait: one unit that watches the stitch job until it has ended. One
// question to the controller a round, the pause after it growing by half
// from the first to the longest; a controller that does not answer is asked
// again, never taken for an answer; the job's state judged by Slurm's
// documented list (job_states.h), a held one said to be held. Where the
// poster stands is said on stderr whenever it changes.
#pragma once

#include <string>

#include "poster_folder.h"

namespace hollow::poster {

struct Pauses {
  double first = 1, longest = 30;  // seconds
};

// HOLLOW_POLL_SECONDS="FIRST LONGEST" where it is set, else 1 s and 30 s;
// throws command::UsageError for anything but two plain decimals in range.
Pauses pollPauses();

// Waits until the stitch job has ended: 0 with the picture at `output`,
// else 1 with what the stitch job's log says.
int waitForPicture(const PosterFolder& folder, int strips, const std::string& stitchJob, const std::string& output,
                   const Pauses& pauses);

}  // namespace hollow::poster
