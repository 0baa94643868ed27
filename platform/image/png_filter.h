// The row filters of PNG (filter method 0), chosen as libpng 1.6 chooses them
// by default for 8-bit colour, so that a row we write is byte for byte the row
// libpng would write: every permitted filter is tried on the row, and the one
// whose filtered bytes, read as signed, have the least sum of absolute values
// is taken; of equal sums the first of None, Sub, Up, Average, Paeth wins.
// The row above the first one is taken as all zero, as libpng takes it.
//
// Threads: plain functions of their arguments.
// Errors: none.
#pragma once

#include <cstddef>
#include <cstdint>

namespace pelorin {

// The filter types as PNG numbers them, and the set of those permitted as
// bits (1 << type).
enum PngFilterType : std::uint8_t {
  kPngFilterNone = 0,
  kPngFilterSub = 1,
  kPngFilterUp = 2,
  kPngFilterAverage = 3,
  kPngFilterPaeth = 4,
};
constexpr unsigned kPngAllFilters = 0x1f;

// The filters libpng tries for a picture of this size: of a single row only
// None and Sub, of a single column only None and Up, of one pixel only None.
unsigned png_filters_for(int width, int height);

// Writes the filter type byte of `row` and its filtered bytes to
// out[0 .. row_bytes], the filter chosen among `permitted` (which holds None).
// `above` is the unfiltered row above (a row of zeros for the first row).
// REQUIRES: bytes_per_pixel >= 1; row_bytes a multiple of it; `row` and
// `above` hold row_bytes bytes, `out` row_bytes + 1.
void filter_png_row(const std::uint8_t* row, const std::uint8_t* above, std::size_t row_bytes,
                    int bytes_per_pixel, unsigned permitted, std::uint8_t* out);

}  // namespace pelorin
