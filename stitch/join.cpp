#include "join.h"

#include <sys/resource.h>

#include <algorithm>
#include <deque>
#include <memory>

#include "coverage.h"
#include "errors.h"
#include "output_file.h"
#include "picture_messages.h"
#include "picture_tag.h"
#include "png_input.h"
#include "png_output.h"
#include "progress.h"
#include "stitch_messages.h"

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
// few bands are needed, few enough that memory stays the same whatever the
// picture's height.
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

// Reads the parts' rows band by band. A part is opened at its first row and
// closed after its last; in between, when more parts are under way than may
// be open, the one used longest ago is suspended (its file closed, its
// decoder kept) and opened again where it left off.
class PartReader {
 public:
  PartReader(const std::vector<std::string>& paths, const std::vector<PictureTag>& tags)
      : paths_(paths),
        tags_(tags),
        pixelBytes_(3 * static_cast<size_t>(tags.front().depth / 8)),
        rowBytes_(pixelBytes_ * tags.front().width),
        openAllowed_(openPartsAllowed()),
        reading_(paths.size()) {}

  size_t rowBytes() const { return rowBytes_; }

  // Rows top to bottom - 1 of every part that crosses them, into `rows`
  // (rowBytes() a row).
  void read(int top, int bottom, unsigned char* rows) {
    for (size_t i = 0; i < paths_.size(); ++i) {
      const Rect& r = tags_[i].region;
      const int first = std::max(top, r.y), end = std::min(bottom, r.y + r.height);
      if (first >= end) continue;
      PngInput& part = begin(i);
      for (int y = first; y < end; ++y) part.readRow(rows + rowBytes_ * (y - top) + pixelBytes_ * r.x);
      if (end == r.y + r.height) {
        part.finish();
        open_.erase(std::find(open_.begin(), open_.end(), i));
        reading_[i].reset();
      }
    }
  }

 private:
  // Part i, its file open.
  PngInput& begin(size_t i) {
    auto at = std::find(open_.begin(), open_.end(), i);
    if (at != open_.end()) {
      open_.erase(at);
      open_.push_back(i);
      return *reading_[i];
    }
    if (open_.size() == openAllowed_) {
      reading_[open_.front()]->suspend();
      open_.pop_front();
    }
    open_.push_back(i);
    if (!reading_[i]) {
      reading_[i] = std::make_unique<PngInput>(paths_[i]);
      // Read again for its rows: it must still be the part that was checked.
      if (formatTag(reading_[i]->tag()) != formatTag(tags_[i]))
        throw Failure(fill(kPartChanged, {paths_[i]}));
    }
    return *reading_[i];
  }

  const std::vector<std::string>& paths_;
  const std::vector<PictureTag>& tags_;
  size_t pixelBytes_, rowBytes_;  // of the whole picture
  size_t openAllowed_;
  std::vector<std::unique_ptr<PngInput>> reading_;  // begun and not finished
  std::deque<size_t> open_;                         // with their files open, used longest ago first
};

}  // namespace

void verifyParts(const std::vector<std::string>& partPaths) {
  for (const std::string& path : partPaths) {
    PngInput part(path);
    const Rect& region = part.tag().region;
    std::vector<unsigned char> row(static_cast<size_t>(region.width) * 3 * (part.tag().depth / 8));
    for (int y = 0; y < region.height; ++y) part.readRow(row.data());
    part.finish();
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
  PngOutput png(output, picture.width, picture.height, picture.depth, text);
  PartReader parts(partPaths, tags);
  const int bandRows = static_cast<int>(std::clamp<size_t>(kBandBytes / parts.rowBytes(), 1, picture.height));
  std::vector<unsigned char> rows(parts.rowBytes() * bandRows);
  for (int top = 0; top < picture.height; top += bandRows) {
    const int bottom = std::min(top + bandRows, picture.height);
    parts.read(top, bottom, rows.data());
    for (int y = top; y < bottom; ++y) {
      png.writeRow(&rows[parts.rowBytes() * (y - top)]);
      progress.finished(picture.width, y + 1 == picture.height || (y + 1) % 64 == 0);
    }
  }
  png.finish();
  progress.wrote(output.name());
}

}  // namespace hollow::stitch
