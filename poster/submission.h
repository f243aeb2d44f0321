// Submitting a poster: every value checked before anything is submitted
// (the picture's by the still's own reading, a strip's draw by the still's
// --check, the target by the stitcher's --check and the rules of a file a
// job writes on a node), then the strips' job array and the stitch that
// runs once every strip has ended, and what was submitted said on stdout.
// A resumed poster passes every check of a first run again, with its own
// settings, and submits only the strips whose parts are not this poster's
// whole parts; one submission at a time holds a poster.
#pragma once

#include "poster_options.h"

namespace hollow::poster {

// The exit status: 0 submitted (with --wait, the picture in place), 1 not.
// Throws command::UsageError for a request that cannot be met and
// command::Failure for one that Slurm or the folder could not take.
int submitPoster(const Request& request);
int resumePoster(const Request& request);

}  // namespace hollow::poster
