#include "join.h"

#include <memory>

#include "coverage.h"
#include "errors.h"
#include "output_file.h"
#include "picture_tag.h"
#include "png_input.h"
#include "png_output.h"
#include "progress.h"

namespace hollow::stitch {

using namespace hollow::picture;

namespace {

std::string pictureText(const PictureTag& t) {
  return sizeText(t.width, t.height) + " at " + sizeText(t.samples, t.samples) + " samples, " +
         std::to_string(t.depth) + " bits, by version " + t.version;
}

std::string listed(const std::vector<Rect>& rects) {
  constexpr size_t kShown = 8;
  std::string text;
  for (size_t i = 0; i < rects.size() && i < kShown; ++i) text += (i ? " " : "") + rectText(rects[i]);
  if (rects.size() > kShown) text += " and " + std::to_string(rects.size() - kShown) + " more";
  return text;
}

}  // namespace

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
      throw Failure("'" + partPaths[i] + "' is a part of another picture (" + pictureText(tags[i]) + ") than '" +
                    partPaths[0] + "' (" + pictureText(picture) + ")");
    regions.push_back(tags[i].region);
  }
  Coverage covered = coverage(picture.width, picture.height, regions);
  if (!covered.exact()) {
    std::string problem = "the parts do not cover the " + sizeText(picture.width, picture.height) +
                          " picture exactly once (rectangles as X,Y,W,H):";
    if (!covered.gaps.empty()) problem += " missing " + listed(covered.gaps) + ";";
    if (!covered.overlaps.empty()) problem += " drawn more than once " + listed(covered.overlaps) + ";";
    problem.back() = '.';
    throw Failure(problem + " Nothing was written");
  }

  PictureTag whole = picture;
  whole.region = {0, 0, picture.width, picture.height};
  // The chunks one run of the still would have written, so that the joined
  // file is byte for byte the one it writes for the whole picture.
  const PngText text = pictureChunks(software, whole);
  const size_t channelBytes = picture.depth / 8;
  std::vector<unsigned char> row(static_cast<size_t>(picture.width) * 3 * channelBytes);
  Progress progress("hollow-stitch", pictureText(picture) + ", " + std::to_string(partPaths.size()) + " parts",
                    static_cast<long long>(picture.width) * picture.height);
  PngOutput png(output, picture.width, picture.height, picture.depth, text);
  // The parts that cross the row being written, opened at their first row and closed after their last.
  std::vector<std::unique_ptr<PngInput>> open(partPaths.size());
  for (int y = 0; y < picture.height; ++y) {
    for (size_t i = 0; i < regions.size(); ++i) {
      const Rect& r = regions[i];
      if (y == r.y) {
        open[i] = std::make_unique<PngInput>(partPaths[i]);
        // Read again for its rows: it must still be the part that was checked.
        if (formatTag(open[i]->tag()) != formatTag(tags[i]))
          throw Failure("the part '" + partPaths[i] + "' changed while the parts were being joined");
      }
      if (y < r.y || y >= r.y + r.height) continue;
      open[i]->readRow(&row[static_cast<size_t>(r.x) * 3 * channelBytes]);
      if (y + 1 == r.y + r.height) {
        open[i]->finish();
        open[i].reset();
      }
    }
    png.writeRow(row.data());
    progress.finished(picture.width, y + 1 == picture.height || (y + 1) % 64 == 0);
  }
  png.finish();
  progress.wrote(outputPath);
}

}  // namespace hollow::stitch
