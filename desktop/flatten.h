// A gore image laid over an opaque background colour, for the save: the
// image layer's "source over" compositing, run in bands of rows on every core
// so that a full-size world map is flattened in a fraction of a second.
//
// Threads: flatten_onto() and flatten_onto_rgb() start and join their own
// threads within each call; with no thread to be had, the calling thread does
// it all. flatten_rows_onto() runs on the calling thread, and may run on
// several at once for the same image.
// Errors: std::bad_alloc; nothing else.
#pragma once

#include <cstdint>

#include "platform/image/compose.h"
#include "platform/image/rgb_image.h"
#include "platform/image/rgba_image.h"

namespace pelorin {

// `image` over `background` (opaque), as alpha_composite() gives it onto an
// image filled with that colour: every alpha 255.
RgbaImage flatten_onto(const RgbaImage& image, Rgba background);

// The same picture without its alpha channel, made band by band without a
// full-size RGBA copy.
RgbImage flatten_onto_rgb(const RgbaImage& image, Rgba background);

// Rows [top, top + rows) of flatten_onto(image, background), written to `out`
// (rows x width x 4 bytes): for an encoder that takes the picture a band at a
// time, so that the flattened picture never exists in full.
// REQUIRES: 0 <= top, rows >= 0, top + rows <= image.height().
void flatten_rows_onto(const RgbaImage& image, Rgba background, int top, int rows,
                       std::uint8_t* out);

}  // namespace pelorin
