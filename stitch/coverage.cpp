#include "coverage.h"

#include <algorithm>
#include <map>

namespace hollow::stitch {

namespace {

// A run of one row band: [x, x + width).
struct Run {
  int x, width;
};

// Rectangles grown band by band: a run that continues one of the band above
// with the same x and width makes it taller, any other starts a rectangle.
class Rectangles {
 public:
  void addBand(int y, int height, const std::vector<Run>& runs) {
    std::vector<Rect> next;
    size_t above = 0;
    for (const Run& run : runs) {
      while (above < open_.size() && open_[above].x < run.x) done_.push_back(open_[above++]);
      if (above < open_.size() && open_[above].x == run.x && open_[above].width == run.width) {
        next.push_back(open_[above++]);
        next.back().height += height;
      } else {
        next.push_back({run.x, y, run.width, height});
      }
    }
    done_.insert(done_.end(), open_.begin() + above, open_.end());
    open_ = std::move(next);
  }
  // Every rectangle, top to bottom and left to right.
  std::vector<Rect> finished() {
    done_.insert(done_.end(), open_.begin(), open_.end());
    open_.clear();
    std::sort(done_.begin(), done_.end(), [](const Rect& a, const Rect& b) { return a.y != b.y ? a.y < b.y : a.x < b.x; });
    return std::move(done_);
  }

 private:
  std::vector<Rect> open_, done_;  // open_: those reaching the band last added, by x
};

// Adds `run` to `runs`, joined to the last one where they touch.
void extend(std::vector<Run>& runs, Run run) {
  if (!runs.empty() && runs.back().x + runs.back().width == run.x) runs.back().width += run.width;
  else runs.push_back(run);
}

}  // namespace

// A sweep down the picture: the bands between the rows where regions begin or
// end, each band's count along x kept as the steps where it changes, so that
// memory grows with the number of regions, not with its square.
Coverage coverage(int width, int height, const std::vector<Rect>& regions) {
  struct Edge {
    int y, x, width, change;
  };
  std::vector<Edge> edges;
  for (const Rect& r : regions) {
    edges.push_back({r.y, r.x, r.width, +1});
    edges.push_back({r.y + r.height, r.x, r.width, -1});
  }
  std::sort(edges.begin(), edges.end(), [](const Edge& a, const Edge& b) { return a.y < b.y; });
  std::map<int, int> steps;  // x: how the count changes there
  auto step = [&steps](int x, int change) {
    if ((steps[x] += change) == 0) steps.erase(x);
  };
  Rectangles gaps, overlaps;
  size_t next = 0;
  for (int y = 0; y < height;) {
    for (; next < edges.size() && edges[next].y == y; ++next) {
      step(edges[next].x, edges[next].change);
      step(edges[next].x + edges[next].width, -edges[next].change);
    }
    const int bandEnd = next < edges.size() ? std::min(edges[next].y, height) : height;
    std::vector<Run> none, several;
    int x = 0, count = 0;
    for (auto [at, change] : steps) {
      if (at > x && count == 0) extend(none, {x, at - x});
      if (at > x && count > 1) extend(several, {x, at - x});
      x = at;
      count += change;
    }
    if (x < width) extend(none, {x, width - x});
    gaps.addBand(y, bandEnd - y, none);
    overlaps.addBand(y, bandEnd - y, several);
    y = bandEnd;
  }
  return {gaps.finished(), overlaps.finished()};
}

}  // namespace hollow::stitch
