// The stitch job: the parts joined into the picture, once.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

#include "exit_status.h"
#include "jobs.h"
#include "paths.h"
#include "poster_folder.h"
#include "poster_messages.h"
#include "program_run.h"

namespace hollow::poster {

using command::fill;

int stitchParts(const Request& request) {
  const Picture picture = checkedPicture(request.size, "1", "8");
  const PosterFolder folder(request.posterFolder);
  if (request.output.front() != '/') {
    std::fprintf(stderr, "%s: %s\n", kProgram, fill(kJobOutputNotAbsolute, {request.output}).c_str());
    return command::kExitFailure;
  }
  const int strips = static_cast<int>(folder.readStrips(picture.width, picture.height, -1).size());
  // The parts drawn, NUL-separated for hollow-stitch --parts-from -.
  std::vector<std::string> drawn;
  std::string list;
  for (int k = 0; k < strips; ++k) {
    struct stat s;
    if (lstat(folder.part(k).c_str(), &s) != 0) continue;
    drawn.push_back(folder.part(k));
    list += drawn.back() + '\0';
  }
  if (drawn.empty()) {
    const picture::Rect whole{0, 0, picture.width, picture.height};
    std::fprintf(stderr, "%s: %s\n", kProgram, fill(kNoStripDrawn, {picture::rectText(whole), folder.path()}).c_str());
    return command::kExitFailure;
  }
  Streams streams;
  streams.captureOut = streams.captureErr = false;
  streams.input = &list;
  const Finished joined = runProgram({request.stitch, "--output=" + request.output, "--parts-from=-"}, streams);
  if (!joined.succeeded()) {
    if (!joined.ran())
      std::fprintf(stderr, "%s: %s\n", kProgram,
                   fill(kCannotRunCommand, {"hollow-stitch", request.stitch, joined.ending()}).c_str());
    return command::kExitFailure;
  }
  folder.mark(folder.stitchedMark());
  // A part that is the picture itself (its output named a part) stays.
  for (const std::string& part : drawn)
    if (!sameFile(part, request.output)) unlink(part.c_str());
  return command::kExitDone;
}

}  // namespace hollow::poster
