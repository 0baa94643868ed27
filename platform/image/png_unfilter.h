// Undoing the five PNG row filters (None, Sub, Up, Average, Paeth) of an
// 8-bit picture and widening its pixels to RGBA in the same pass: grey
// becomes grey, grey, grey; a picture without alpha gets 255. The result is
// byte for byte what libpng gives with the expansions of png_decode.cpp.
//
// Needs SSE2; png_unfilter_available() says whether this build has it.
// Threads: any; a call touches only its arguments.
// Errors: none thrown; an unknown filter type is the return value's.
#pragma once

#include <cstdint>

namespace pelorin {

// Whether unfilter_row_to_rgba() works in this build (without SSE2 it always
// returns false).
bool png_unfilter_available();

// Unfilters one row of `width` pixels of `channels` samples (1 grey, 2 grey
// and alpha, 3 RGB, 4 RGBA) into `width` RGBA pixels at `out`. `filter` is
// the row's filter-type byte; `filtered` the bytes that follow it, of which
// up to 4 past the row's end may be read (never used); `prior` the previous
// row's RGBA result, or `width` * 4 zeros above the first row. `out` must not
// overlap the other two.
// Returns false, leaving `out` undefined, for a filter type beyond 4.
bool unfilter_row_to_rgba(std::uint8_t filter, const std::uint8_t* filtered,
                          const std::uint8_t* prior, std::uint8_t* out, int width, int channels);

}  // namespace pelorin
