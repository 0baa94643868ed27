// A gore image laid over an opaque background colour, for the save: the
// image layer's "source over" compositing, run in bands of rows on every core
// so that a full-size world map is flattened in a fraction of a second.
//
// Threads: starts and joins its own threads within each call; with no
// thread to be had, the calling thread does it all.
// Errors: std::bad_alloc; nothing else.
#pragma once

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

}  // namespace pelorin
