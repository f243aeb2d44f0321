#include "join.h"

#include <sys/resource.h>

#include <algorithm>
#include <deque>
#include <exception>
#include <memory>
#include <utility>

#include "coverage.h"
#include "errors.h"
#include "output_file.h"
#include "picture_messages.h"
#include "picture_tag.h"
#include "png_input.h"
#include "png_output.h"
#include "progress.h"
#include "stitch_messages.h"
#include "worker_threads.h"

namespace hollow::stitch {

using namespace hollow::picture;
using namespace hollow::command;

namespace {

std::string pictureText(const PictureTag& t) {
  return fill(kPictureText,
              {sizeText(t.width, t.height), sizeText(t.samples, t.samples), std::to_string(t.depth), t.version});
}

std::string listed(const std::vector<Rect>& rects) {
  constexpr size_t kShown = 8;
  std::string text;
  for (size_t i = 0; i < rects.size() && i < kShown; ++i) text += (i ? " " : "") + rectText(rects[i]);
  return rects.size() > kShown ? fill(kAndMore, {text, std::to_string(rects.size() - kShown)}) : text;
}

// The rows of a band, read from the parts and written together: enough that
// few bands are needed and each part's share of one is worth a thread, few
// enough that memory stays the same whatever the picture's height.
constexpr size_t kBandBytes = 1 << 20;
// The part files open at once, however many parts cross a band: 32, or fewer
// where the limit on open files leaves less room beside the standard
// streams, the output and what libraries open.
constexpr size_t kMostOpenParts = 32;
constexpr rlim_t kOtherFiles = 8;

size_t openPartsAllowed() {
  rlimit limit{};
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return kMostOpenParts;
  if (limit.rlim_cur <= kOtherFiles + 1) return 1;
  return std::min<size_t>(kMostOpenParts, limit.rlim_cur - kOtherFiles);
}

// Jobs for a group of parts, each part on a thread of its own; the first
// part (in the order given) that failed is the one said, whatever the order
// the jobs ended in.
class PartJobs {
 public:
  PartJobs(WorkerThreads& threads, size_t most) : threads_(threads), jobs_(most), thrown_(most) {}
  ~PartJobs() {
    for (size_t k = 0; k < started_; ++k) threads_.settle(jobs_[k]);
  }
  // Job `k` of the group: `work`, or what `begin` threw on this thread.
  template <typename Begin, typename Work>
  void add(size_t k, Begin begin, Work work) {
    try {
      begin();
    } catch (...) {
      thrown_[k] = std::current_exception();
      return;
    }
    // Urgent: the join waits on it, while the batches of the rows before
    // can wait.
    threads_.start(jobs_[k], work, true);
    started_ = std::max(started_, k + 1);
  }
  // Waits for jobs 0 to count - 1, then rethrows the first failure.
  void wait(size_t count) {
    for (size_t k = 0; k < count; ++k) {
      if (!thrown_[k]) {
        try {
          threads_.wait(jobs_[k]);
        } catch (...) {
          thrown_[k] = std::current_exception();
        }
      }
    }
    started_ = 0;
    for (size_t k = 0; k < count; ++k)
      if (std::exception_ptr thrown = std::exchange(thrown_[k], nullptr)) std::rethrow_exception(thrown);
  }

 private:
  WorkerThreads& threads_;
  std::vector<WorkerThreads::Job> jobs_;
  std::vector<std::exception_ptr> thrown_;
  size_t started_ = 0;
};

// Reads the parts' rows band by band, the parts that cross a band side by
// side on the worker threads (each part's image data is one stream, read in
// order; different parts are read at once), the next band while the one
// before is written. A part is opened at its first row and closed after its
// last; in between, when more parts are under way than may be open, the one
// used longest ago is suspended (its file closed, its decoder kept) and
// opened again where it left off. The parts of a band are read in groups of
// as many as may be open, each group once the one before it is read.
class PartReader {
 public:
  PartReader(const std::vector<std::string>& paths, const std::vector<PictureTag>& tags, WorkerThreads& threads)
      : paths_(paths),
        tags_(tags),
        pixelBytes_(3 * static_cast<size_t>(tags.front().depth / 8)),
        rowBytes_(pixelBytes_ * tags.front().width),
        height_(tags.front().height),
        bandRows_(static_cast<int>(std::clamp<size_t>(kBandBytes / rowBytes_, 1, height_))),
        openAllowed_(openPartsAllowed()),
        threads_(threads),
        reading_(paths.size()) {
    for (std::vector<unsigned char>& band : bands_) band.resize(rowBytes_ * bandRows_);
  }

  size_t rowBytes() const { return rowBytes_; }
  int bandRows() const { return bandRows_; }

  // The next band's rows, from the top (bandRows() of them but in the last
  // band, rowBytes() a row), once they are read; the band after it is read
  // meanwhile. They stay only until the next call, which reads the band
  // after its own into them.
  const unsigned char* nextBand() {
    if (top_ == 0) start(0, std::min(bandRows_, height_), bands_[0].data());
    finish();
    const unsigned char* rows = bands_[current_].data();
    top_ = std::min(top_ + bandRows_, height_);
    current_ ^= 1;
    if (top_ < height_) start(top_, std::min(top_ + bandRows_, height_), bands_[current_].data());
    return rows;
  }

 private:
  // Starts reading rows top to bottom - 1 of every part that crosses them
  // into `rows`: the last group goes on being read until finish().
  void start(int top, int bottom, unsigned char* rows) {
    crossing_.clear();
    for (size_t i = 0; i < paths_.size(); ++i) {
      const Rect& r = tags_[i].region;
      if (std::max(top, r.y) < std::min(bottom, r.y + r.height)) crossing_.push_back(i);
    }
    bottom_ = bottom;
    for (size_t at = 0; at < crossing_.size(); at += openAllowed_) {
      // The group before closes files for this one: it must be read first.
      finish();
      group_ = at;
      count_ = std::min(openAllowed_, crossing_.size() - at);
      groupJobs_ = std::make_unique<PartJobs>(threads_, count_);
      for (size_t k = 0; k < count_; ++k) {
        const size_t i = crossing_[at + k];
        groupJobs_->add(k, [this, i] { begin(i); },
                           [this, i, top, bottom, rows] { readRows(i, top, bottom, rows); });
      }
    }
  }

  // Waits for the group started last; its parts that ended are let go.
  void finish() {
    if (!groupJobs_) return;
    groupJobs_->wait(count_);
    groupJobs_.reset();
    for (size_t k = 0; k < count_; ++k) {
      const size_t i = crossing_[group_ + k];
      if (bottom_ >= tags_[i].region.y + tags_[i].region.height) {
        open_.erase(std::find(open_.begin(), open_.end(), i));
        reading_[i].reset();
      }
    }
  }

  // Part i, its file open (or opened by its next read).
  void begin(size_t i) {
    auto at = std::find(open_.begin(), open_.end(), i);
    if (at != open_.end()) {
      open_.erase(at);
      open_.push_back(i);
      return;
    }
    if (open_.size() == openAllowed_) {
      reading_[open_.front()]->suspend();
      open_.pop_front();
    }
    open_.push_back(i);
    if (!reading_[i]) {
      reading_[i] = std::make_unique<PngInput>(paths_[i]);
      // Read again for its rows: it must still be the part that was checked.
      if (formatTag(reading_[i]->tag()) != formatTag(tags_[i])) throw Failure(fill(kPartChanged, {paths_[i]}));
    }
  }

  // On a worker thread: part i's rows from top to bottom - 1, each into its
  // place in `rows`, and the part's end after its last.
  void readRows(size_t i, int top, int bottom, unsigned char* rows) const {
    const Rect& r = tags_[i].region;
    const int first = std::max(top, r.y), end = std::min(bottom, r.y + r.height);
    PngInput& part = *reading_[i];
    for (int y = first; y < end; ++y) part.readRow(rows + rowBytes_ * (y - top) + pixelBytes_ * r.x);
    if (end == r.y + r.height) part.finish();
  }

  const std::vector<std::string>& paths_;
  const std::vector<PictureTag>& tags_;
  size_t pixelBytes_, rowBytes_;  // of the whole picture
  int height_, bandRows_;
  size_t openAllowed_;
  WorkerThreads& threads_;
  std::vector<std::unique_ptr<PngInput>> reading_;  // begun and not finished
  std::deque<size_t> open_;                         // with their files open, used longest ago first
  // The band handed over last and the one being read, in turn.
  std::vector<unsigned char> bands_[2];
  int top_ = 0, current_ = 0;
  // The group being read: the parts crossing its band from group_ on, count_ of them.
  std::vector<size_t> crossing_;
  size_t group_ = 0, count_ = 0;
  int bottom_ = 0;
  std::unique_ptr<PartJobs> groupJobs_;  // last, so that its jobs are settled before the rest goes
};

}  // namespace

void verifyParts(const std::vector<std::string>& partPaths) {
  // Part by part, a group of them at once, each read whole on a thread.
  WorkerThreads threads(PngOutput::threadsToUse());
  const size_t group = std::min<size_t>(openPartsAllowed(), std::max(threads.most(), 1));
  for (size_t at = 0; at < partPaths.size(); at += group) {
    const size_t count = std::min(group, partPaths.size() - at);
    PartJobs jobs(threads, count);
    for (size_t k = 0; k < count; ++k) {
      const std::string& path = partPaths[at + k];
      jobs.add(k, [] {}, [&path] {
        PngInput part(path);
        const Rect& region = part.tag().region;
        std::vector<unsigned char> row(static_cast<size_t>(region.width) * 3 * (part.tag().depth / 8));
        for (int y = 0; y < region.height; ++y) part.readRow(row.data());
        part.finish();
      });
    }
    jobs.wait(count);
  }
}

void joinParts(const std::vector<std::string>& partPaths, const std::string& outputPath) {
  OutputFile output(outputPath);
  // The tags first, one file open at a time.
  std::vector<PictureTag> tags;
  std::string software;
  for (const std::string& path : partPaths) {
    PngInput part(path);
    tags.push_back(part.tag());
    if (software.empty()) software = part.software();
  }
  const PictureTag& picture = tags.front();
  std::vector<Rect> regions;
  for (size_t i = 0; i < tags.size(); ++i) {
    if (!samePicture(tags[i], picture))
      throw Failure(fill(kOtherPicture, {partPaths[i], pictureText(tags[i]), partPaths[0], pictureText(picture)}));
    regions.push_back(tags[i].region);
  }
  Coverage covered = coverage(picture.width, picture.height, regions);
  if (!covered.exact()) {
    std::string faults;
    if (!covered.gaps.empty()) faults = fill(kMissing, {listed(covered.gaps)});
    if (!covered.overlaps.empty())
      faults += (faults.empty() ? "" : "; ") + fill(kDrawnTwice, {listed(covered.overlaps)});
    throw Failure(fill(kNotCoveredOnce, {sizeText(picture.width, picture.height), faults}));
  }

  PictureTag whole = picture;
  whole.region = {0, 0, picture.width, picture.height};
  // The chunks the still writes when it draws the whole picture at once, so
  // that the joined file is byte for byte the one it writes then.
  const PngText text = pictureChunks(software, whole);
  const std::string counted = std::to_string(partPaths.size()) + (partPaths.size() == 1 ? " part" : " parts");
  Progress progress("hollow-stitch", pictureText(picture) + ", " + counted,
                    static_cast<long long>(picture.width) * picture.height);
  WorkerThreads threads(PngOutput::threadsToUse());
  PngOutput png(output, picture.width, picture.height, picture.depth, text, threads);
  PartReader parts(partPaths, tags, threads);
  for (int top = 0; top < picture.height; top += parts.bandRows()) {
    const int bottom = std::min(top + parts.bandRows(), picture.height);
    const unsigned char* rows = parts.nextBand();
    for (int y = top; y < bottom; ++y) {
      png.writeRow(rows + parts.rowBytes() * (y - top));
      progress.finished(picture.width, y + 1 == picture.height || (y + 1) % 64 == 0);
    }
  }
  png.finish();
  progress.wrote(output.name());
}

}  // namespace hollow::stitch
