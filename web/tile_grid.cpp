// Writes the render pass's tiles (host/tile_order.h) for the page: a JSON
// array of [x0, y0, x1, y1] in device coordinates, the tile drawn first
// first, so that the page draws the host's tiles without a second copy of
// their order.
//
//   tile_grid OUTPUT
#include <cstdio>

#include "tile_order.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: tile_grid OUTPUT\n");
    return 2;
  }
  // Written beside the target and renamed into place: never half a grid.
  char partial[4096];
  if (std::snprintf(partial, sizeof partial, "%s.partial", argv[1]) >= static_cast<int>(sizeof partial)) {
    std::fprintf(stderr, "tile_grid: the output path is too long\n");
    return 1;
  }
  std::FILE* out = std::fopen(partial, "w");
  if (!out) {
    std::perror(partial);
    return 1;
  }
  // %.9g gives any float back exactly; the corners are quarters anyway.
  std::fprintf(out, "[");
  for (int k = 0; k < hollow::kTileCount; ++k) {
    const hollow::Tile tile = hollow::tileAt(k);
    std::fprintf(out, "%s[%.9g,%.9g,%.9g,%.9g]", k ? "," : "", tile.x0, tile.y0, tile.x1, tile.y1);
  }
  std::fprintf(out, "]\n");
  if (std::fclose(out) != 0 || std::rename(partial, argv[1]) != 0) {
    std::perror(argv[1]);
    std::remove(partial);
    return 1;
  }
  return 0;
}
