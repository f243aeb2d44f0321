// PNG's filters and the choice of one a row. Each row is stored as a filter
// byte and its samples less a guess at them from the pixel to the left and
// the row above (PNG's five filters: None, Sub, Up, Average, Paeth; the
// first row's row above is zeros). The filter chosen is the one whose bytes,
// read as signed, sum to the least in magnitude, the earlier of equals: the
// rule libpng applies, which tells in a pass which filter deflate will
// compress best. A row's filtered bytes depend only on it and the row above.
#pragma once

#include <cstddef>

namespace hollow::picture {

// Filters `row` (`rowBytes` bytes, pixels of `pixelBytes`, as PNG stores
// them) under `above` (the row above, or zeros) into `out`: the filter byte,
// then `rowBytes` bytes.
void filterRow(const unsigned char* row, const unsigned char* above, size_t rowBytes, size_t pixelBytes,
               unsigned char* out);

}  // namespace hollow::picture
