// The strips of a poster: how many (four a node by default, so that the
// next strip goes to whichever node is free), their edges (of
// equal cost, as the still measures the picture on the submitting host),
// and the order the workers take them in (the dearest first, so that
// the cheapest fill in the ends of the nodes' time: the longest-processing-
// time order). What a strip's draw needs is checked by the still itself.
#pragma once

#include <string>
#include <vector>

#include "picture.h"
#include "poster_options.h"

namespace hollow::poster {

// The strips a node takes by default.
inline constexpr int kStripsPerNode = 4;

// The default count for `nodes` nodes: kStripsPerNode a node, at most one
// a column of the picture and as many as an array of `arraySize` tasks holds.
int defaultStrips(int nodes, int width, long long arraySize);

// A strip and what the still measured it to cost (0 where unmeasured).
struct CostedStrip {
  picture::Rect region;
  double cost = 0;
};

// The `count` strips of the picture as `still` (hollow-still --strips N
// --costs) measures them on this host, from the left. Where the still runs
// but cannot draw here (no EGL, say), strips of equal width with no cost,
// and a warning on stderr; where it refuses the request, its message as a
// command::UsageError; where it cannot be run, a Failure.
std::vector<CostedStrip> measuredStrips(const std::string& still, const Picture& picture, int count, bool& measured);

// The strips in the order the workers claim them: `order`, the dearest
// first (ties from the left) only where they were measured.
std::vector<picture::Rect> arrayOrder(std::vector<CostedStrip> strips, Order order);

// The still's arguments (after its name) that draw `picture`'s strip
// `region` into `output`, on the GPU Slurm gives (`gpu`) or the CPU driver:
// what a worker runs for a strip, and what the check before submitting asks.
std::vector<std::string> stripDrawArguments(const Picture& picture, const picture::Rect& region,
                                            const std::string& output, bool gpu);

// Checks by `still --check` a strip's draw (the widest, into `folder`),
// on the GPU Slurm gives (`gpu`) or the CPU driver: a refused request as a
// command::UsageError with the still's own message; where the still cannot
// start its driver here, a warning on stderr unless `quiet`.
void checkStripDraw(const std::string& still, const Picture& picture, const std::vector<picture::Rect>& strips,
                    const std::string& folder, bool gpu, bool quiet);

// The message a program of ours refused a request with, without its
// "PROGRAM: " start: the poster says it as its own.
std::string refusalOf(const std::string& said, const std::string& program);

}  // namespace hollow::poster
