#include "coverage.h"

#include <algorithm>
#include <climits>
#include <iterator>
#include <map>

namespace hollow::stitch {

namespace {

// How often a stretch of a row is drawn, as far as coverage cares.
enum class Cover { kNone, kOnce, kSeveral };

Cover coverOf(int count) { return count == 0 ? Cover::kNone : count == 1 ? Cover::kOnce : Cover::kSeveral; }

// A sweep down the picture, layer by layer: a layer is the rows from one
// row where a region begins or ends to the next, all alike. The row is kept
// as two step functions along x, each a map from the x where a value starts
// to the value: how many regions cover each pixel, and the runs (maximal
// x-intervals of one cover) with the row each began on. A region's edge
// changes both only over its own width and beside it, so each layer costs
// the log of the regions for each edge on it (and the runs that change
// there), never a walk along the whole row: n regions take n log n, however
// they are staggered.
class Sweep {
 public:
  explicit Sweep(int width) {
    counts_ = {{0, 0}, {width, kEnd}};
    runs_ = {{0, {Cover::kNone, 0}}, {width, {Cover::kOnce, 0}}};
  }

  // From the next layer on, `change` more regions cover [x, x + width).
  void cover(int x, int width, int change) {
    const auto from = split(x), to = split(x + width);
    for (auto at = from; at != to; ++at) at->second += change;
    joinAt(x + width);
    joinAt(x);
    changed_.push_back({x, x + width});
  }

  // The layer from row y: the runs that changed end above it, new ones begin on it.
  void startLayer(int y) {
    std::sort(changed_.begin(), changed_.end());
    for (size_t i = 0; i < changed_.size();) {
      int from = changed_[i].first, to = changed_[i].second;
      for (++i; i < changed_.size() && changed_[i].first <= to; ++i) to = std::max(to, changed_[i].second);
      redraw(from, to, y);
    }
    changed_.clear();
  }

  // The rectangles of no cover and of several, once the sweep reaches `height`.
  Coverage finish(int height) {
    for (auto at = runs_.begin(); std::next(at) != runs_.end(); ++at) close(at, height);
    auto byRow = [](const Rect& a, const Rect& b) { return a.y != b.y ? a.y < b.y : a.x < b.x; };
    std::sort(found_.gaps.begin(), found_.gaps.end(), byRow);
    std::sort(found_.overlaps.begin(), found_.overlaps.end(), byRow);
    return std::move(found_);
  }

 private:
  struct Run {
    Cover cover;
    int top;  // the row it began on
  };
  // The count past the last pixel: equal to no other, so nothing joins it.
  static constexpr int kEnd = INT_MIN;

  // The count's step at x, made if it was not there.
  std::map<int, int>::iterator split(int x) {
    auto at = std::prev(counts_.upper_bound(x));
    return at->first == x ? at : counts_.emplace_hint(std::next(at), x, at->second);
  }
  // Removes the step at x if the count no longer changes there.
  void joinAt(int x) {
    const auto at = counts_.find(x);
    if (at != counts_.begin() && std::prev(at)->second == at->second) counts_.erase(at);
  }

  // Emits the run at `at` as a rectangle ending above row y, if it is of
  // interest and holds a row.
  void close(std::map<int, Run>::iterator at, int y) {
    const Run& run = at->second;
    if (run.cover == Cover::kOnce || run.top >= y) return;
    const Rect rect{at->first, run.top, std::next(at)->first - at->first, y - run.top};
    (run.cover == Cover::kNone ? found_.gaps : found_.overlaps).push_back(rect);
  }

  // Makes the runs over [from, to), whose counts changed, those of the
  // counts again from row y. The stretch taken grows to the runs it touches:
  // a run ending at `from` or starting at `to` may join a new one.
  void redraw(int from, int to, int y) {
    auto first = std::prev(runs_.upper_bound(from));
    if (first->first == from && first != runs_.begin()) --first;
    auto last = runs_.upper_bound(to - 1);
    if (last->first == to && std::next(last) != runs_.end()) ++last;
    const int left = first->first, right = last->first;
    // The runs the counts make over [left, right).
    std::vector<std::pair<int, Cover>> made;
    for (auto at = std::prev(counts_.upper_bound(left)); at->first < right; ++at) {
      const Cover cover = coverOf(at->second);
      if (made.empty() || made.back().second != cover) made.push_back({std::max(at->first, left), cover});
    }
    // A run that is the same as before goes on; any other ends, and a new one begins.
    std::map<int, Run> now;
    for (size_t i = 0; i < made.size(); ++i) {
      const int start = made[i].first, end = i + 1 < made.size() ? made[i + 1].first : right;
      const auto old = runs_.find(start);
      const bool same = old != runs_.end() && old->second.cover == made[i].second && std::next(old)->first == end;
      now.emplace(start, Run{made[i].second, same ? old->second.top : y});
    }
    for (auto at = first; at != last; ++at) {
      const auto kept = now.find(at->first);
      if (kept == now.end() || kept->second.top == y) close(at, y);
    }
    runs_.erase(first, last);
    runs_.insert(now.begin(), now.end());
  }

  std::map<int, int> counts_;
  std::map<int, Run> runs_;  // its last key is the row's end, not a run
  std::vector<std::pair<int, int>> changed_;  // the stretches [from, to) whose counts changed in this layer
  Coverage found_;
};

}  // namespace

Coverage coverage(int width, int height, const std::vector<Rect>& regions) {
  struct Edge {
    int y, x, width, change;
  };
  std::vector<Edge> edges;
  edges.reserve(2 * regions.size());
  for (const Rect& r : regions) {
    edges.push_back({r.y, r.x, r.width, +1});
    edges.push_back({r.y + r.height, r.x, r.width, -1});
  }
  std::sort(edges.begin(), edges.end(), [](const Edge& a, const Edge& b) { return a.y < b.y; });
  Sweep sweep(width);
  for (size_t next = 0; next < edges.size() && edges[next].y < height;) {
    const int y = edges[next].y;
    for (; next < edges.size() && edges[next].y == y; ++next)
      sweep.cover(edges[next].x, edges[next].width, edges[next].change);
    sweep.startLayer(y);
  }
  return sweep.finish(height);
}

}  // namespace hollow::stitch
