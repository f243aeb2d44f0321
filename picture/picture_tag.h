// The text chunk that says which picture a PNG is, or is a part of: the whole
// picture's size, the region the file holds, its samples and depth, and the
// version of the program that drew it. hollow-stitch joins only parts whose
// tags agree.
#pragma once

#include <optional>
#include <string>

#include "picture.h"
#include "png_output.h"

namespace hollow::picture {

inline constexpr char kPictureTagKey[] = "hollow picture";

// Plain fields: whoever draws a picture fills them in.
struct PictureTag {
  int width = 0, height = 0;
  Rect region;
  int samples = 1, depth = 8;
  std::string version;
};

// "size=3840x2160 region=0,0,3840,540 samples=4 depth=8 version=1.1.0"
std::string formatTag(const PictureTag& tag);
// The tag the text says, if hollow-still can have written it: a picture it can
// draw, and a region inside it.
std::optional<PictureTag> parseTag(const std::string& text);

// A file's text chunks: the program that drew it ("hollow-still 1.1.0") and
// the tag. The still and the stitcher both write these, so that a stitched
// picture is byte for byte the one a single run of the still writes.
PngText pictureChunks(const std::string& software, const PictureTag& tag);

// The same picture: everything but the region agrees, and the versions are
// one, or two releases that draw the very same pixels (1.0.0 and 1.1.0).
bool samePicture(const PictureTag& a, const PictureTag& b);

}  // namespace hollow::picture
