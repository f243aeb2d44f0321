#include "picture_tag.h"

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <string_view>

namespace hollow::picture {

std::string formatTag(const PictureTag& t) {
  char text[160];
  std::snprintf(text, sizeof text, "size=%dx%d region=%d,%d,%d,%d samples=%d depth=%d version=", t.width, t.height,
                t.region.x, t.region.y, t.region.width, t.region.height, t.samples, t.depth);
  return text + t.version;
}

std::optional<PictureTag> parseTag(const std::string& text) {
  PictureTag t;
  char version[64] = {};
  int consumed = 0;
  if (std::sscanf(text.c_str(), "size=%dx%d region=%d,%d,%d,%d samples=%d depth=%d version=%63s%n", &t.width,
                  &t.height, &t.region.x, &t.region.y, &t.region.width, &t.region.height, &t.samples, &t.depth,
                  version, &consumed) != 9 ||
      static_cast<size_t>(consumed) != text.size())
    return std::nullopt;
  t.version = version;
  // Only what the still can have written: the text must say it back exactly,
  // and the picture and its region must be ones the still draws.
  if (formatTag(t) != text) return std::nullopt;
  const Rect& r = t.region;
  const bool possible = t.width >= 1 && t.width <= kMaxSide && t.height >= 1 && t.height <= kMaxSide &&
                        t.samples >= 1 && t.samples <= kMaxSamples && (t.depth == 8 || t.depth == 16) && r.x >= 0 &&
                        r.y >= 0 && r.width >= 1 && r.height >= 1 && r.width <= t.width - r.x &&
                        r.height <= t.height - r.y;
  if (!possible) return std::nullopt;
  return t;
}

PngText pictureChunks(const std::string& software, const PictureTag& tag) {
  return {{"Software", software}, {kPictureTagKey, formatTag(tag)}};
}

namespace {

// The releases whose still draws this very picture, pixel for pixel (the same
// stored program, camera and reduction of samples): parts drawn by any of
// them are parts of one picture, so a poster begun by one is finished by
// another. A release that moves a pixel starts a list of its own.
constexpr std::string_view kReleasesOfThisPicture[] = {"1.0.0", "1.1.0"};

bool drawsThisPicture(const std::string& version) {
  return std::find(std::begin(kReleasesOfThisPicture), std::end(kReleasesOfThisPicture), version) !=
         std::end(kReleasesOfThisPicture);
}

}  // namespace

bool samePicture(const PictureTag& a, const PictureTag& b) {
  return a.width == b.width && a.height == b.height && a.samples == b.samples && a.depth == b.depth &&
         (a.version == b.version || (drawsThisPicture(a.version) && drawsThisPicture(b.version)));
}

}  // namespace hollow::picture
