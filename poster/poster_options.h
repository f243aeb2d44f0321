// The poster command's command line: one option table for its four runs
// (a first submission, a resumed one, and the two jobs Slurm runs), and the
// picture's values checked by the still's own reading of its command line.
#pragma once

#include <string>
#include <vector>

namespace hollow::poster {

enum class Run {
  kSubmit,     // submit a new poster (--size, --folder, ...)
  kResume,     // submit again what a poster lacks (--resume)
  kStripJob,   // claim and draw strips, as a worker of the strips' array (--strip-job)
  kStitchJob,  // stitch the parts (--stitch-job)
};

// The order the workers claim the strips in.
enum class Order { kDearestFirst, kLeftToRight };

struct Request {
  Run run = Run::kSubmit;
  // The picture, as given: checked by checkedPicture.
  std::string size, samples = "1", depth = "8";
  std::string strips;  // empty: as many as the cluster suggests
  Order order = Order::kDearestFirst;
  std::string retries = "2";
  std::string folder, output;
  bool outputGiven = false;
  std::string resume;
  bool wait = false;
  std::vector<std::string> sbatchOptions;  // after '--'
  bool sbatchOptionsGiven = false;
  // The jobs' own: the poster's folder, the command each runs, the strips' GPUs.
  std::string posterFolder, still, stitch;
  bool gpu = false;
};

// The request argv makes; --help and --version are answered and end the
// command. Throws command::UsageError for anything wrong with the command
// line itself (an unknown option, one that has no use in the run asked for,
// a missing value, two runs at once).
Request readRequest(int argc, char** argv);

// The picture's values as the still reads them: its size, samples and depth.
struct Picture {
  std::string size;  // WxH as given
  int width = 0, height = 0, samples = 1, depth = 8;
};

// Each of these throws command::UsageError with the still's own message
// where the still would refuse the value, so that the poster keeps no copy
// of its rules.
Picture checkedPicture(const std::string& size, const std::string& samples, const std::string& depth);
// The strips the still would cut the picture into (1 to its width).
int checkedStrips(const Picture& picture, const std::string& strips);
// The poster's own: 0 to kMostRetries.
int checkedRetries(const std::string& retries);

inline constexpr int kMostRetries = 10;

// This command's name in its messages.
inline constexpr char kProgram[] = "hollow-cluster-poster";

}  // namespace hollow::poster
