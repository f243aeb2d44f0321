#include "coverage.h"

#include <algorithm>
#include <string>

namespace hollow::stitch {

namespace {

// Cells between the distinct edges, merged into as few rectangles as a row
// sweep gives: runs along each row of cells, then runs that continue down.
std::vector<Rect> mergeCells(const std::vector<int>& xs, const std::vector<int>& ys,
                             const std::vector<std::vector<bool>>& marked) {
  std::vector<Rect> done, open;
  for (size_t j = 0; j + 1 < ys.size(); ++j) {
    std::vector<Rect> row;
    for (size_t i = 0; i + 1 < xs.size(); ++i) {
      if (!marked[j][i]) continue;
      if (!row.empty() && row.back().x + row.back().width == xs[i]) row.back().width = xs[i + 1] - row.back().x;
      else row.push_back({xs[i], ys[j], xs[i + 1] - xs[i], ys[j + 1] - ys[j]});
    }
    std::vector<Rect> next;
    for (Rect& r : row) {
      auto same = std::find_if(open.begin(), open.end(), [&](const Rect& o) {
        return o.x == r.x && o.width == r.width && o.y + o.height == r.y;
      });
      if (same != open.end()) {
        same->height += r.height;
        next.push_back(*same);
        open.erase(same);
      } else {
        next.push_back(r);
      }
    }
    done.insert(done.end(), open.begin(), open.end());
    open = next;
  }
  done.insert(done.end(), open.begin(), open.end());
  std::sort(done.begin(), done.end(), [](const Rect& a, const Rect& b) { return a.y != b.y ? a.y < b.y : a.x < b.x; });
  return done;
}

}  // namespace

Coverage coverage(int width, int height, const std::vector<Rect>& regions) {
  std::vector<int> xs = {0, width}, ys = {0, height};
  for (const Rect& p : regions) {
    xs.insert(xs.end(), {p.x, p.x + p.width});
    ys.insert(ys.end(), {p.y, p.y + p.height});
  }
  for (std::vector<int>* edges : {&xs, &ys}) {
    std::sort(edges->begin(), edges->end());
    edges->erase(std::unique(edges->begin(), edges->end()), edges->end());
  }
  std::vector<std::vector<int>> count(ys.size() - 1, std::vector<int>(xs.size() - 1, 0));
  for (const Rect& p : regions) {
    size_t i0 = std::lower_bound(xs.begin(), xs.end(), p.x) - xs.begin();
    size_t i1 = std::lower_bound(xs.begin(), xs.end(), p.x + p.width) - xs.begin();
    size_t j0 = std::lower_bound(ys.begin(), ys.end(), p.y) - ys.begin();
    size_t j1 = std::lower_bound(ys.begin(), ys.end(), p.y + p.height) - ys.begin();
    for (size_t j = j0; j < j1; ++j)
      for (size_t i = i0; i < i1; ++i) ++count[j][i];
  }
  std::vector<std::vector<bool>> none(count.size()), several(count.size());
  for (size_t j = 0; j < count.size(); ++j)
    for (int c : count[j]) {
      none[j].push_back(c == 0);
      several[j].push_back(c > 1);
    }
  return {mergeCells(xs, ys, none), mergeCells(xs, ys, several)};
}

}  // namespace hollow::stitch
