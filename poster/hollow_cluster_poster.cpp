// hollow-cluster-poster: draws a poster on a Slurm cluster. A job array of
// workers, one a node, draws the picture in vertical strips, each worker
// claiming the next strip until none is left, each strip a part in a folder
// every node shares; a job that runs once every task has ended joins
// the parts with hollow-stitch, which refuses (naming what is missing)
// unless they cover the picture exactly once. Nothing but the files in that
// folder passes between the jobs, which are runs of this command that Slurm
// starts through a fixed script.
#include "errors.h"
#include "jobs.h"
#include "poster_options.h"
#include "set_up.h"
#include "submission.h"

int main(int argc, char** argv) {
  using namespace hollow::poster;
  hollow::command::setUp(kProgram);
  Request request;
  if (const int read = hollow::command::runCommand(kProgram, [&] { request = readRequest(argc, argv); });
      read != hollow::command::kExitDone)
    return read;
  int status = hollow::command::kExitDone;
  const int ran = hollow::command::runCommand(kProgram, [&] {
    switch (request.run) {
      case Run::kSubmit:
        status = submitPoster(request);
        break;
      case Run::kResume:
        status = resumePoster(request);
        break;
      case Run::kStripJob:
        status = drawStrips(request);
        break;
      case Run::kStitchJob:
        status = stitchParts(request);
        break;
    }
  });
  return ran != hollow::command::kExitDone ? ran : status;
}
