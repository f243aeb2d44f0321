#include "picture.h"

namespace hollow::picture {

std::string sizeText(int width, int height) { return std::to_string(width) + "x" + std::to_string(height); }

std::string rectText(const Rect& r) {
  return std::to_string(r.x) + "," + std::to_string(r.y) + "," + std::to_string(r.width) + "," +
         std::to_string(r.height);
}

}  // namespace hollow::picture
