// Resizing of RGBA images by separable convolution.
//
// Both filters work on premultiplied alpha (colour x alpha before the filter,
// divided back after, rounded), so fully transparent pixels never bleed their
// colour into their neighbours. The kernel support widens with the reduction
// factor, so strong reductions are anti-aliased.
// Metadata: none is carried; the result is a new image. The source is a view
// (image_view.h), so a band of an image's rows is resized as a whole image
// would be; an RgbaImage passes as a view of itself.
//
// Threads: `image` is only read, so any number of resizes may read one image
// at once. A resize of 2^23 pixels or more (of the source or the result,
// whichever is more) shares its rows out among a thread per logical
// processor (platform/parallel) and returns once they have all ended; a
// smaller one runs on the calling thread alone, so a caller that already
// runs small resizes on every core is not multiplied by the core count.
// Either way the result is the same to the byte.
#pragma once

#include <cstddef>

#include "platform/image/image_view.h"
#include "platform/image/rgba_image.h"

namespace pelorin {

enum class ResampleFilter {
  kBilinear,  // triangle, support 1
  kLanczos,   // Lanczos, three lobes
};

// `image` resized to width x height. A resize to the image's own size gives an
// identical copy. A resize that keeps the height runs the horizontal pass only.
// REQUIRES: width >= 1, height >= 1.
// Throws std::invalid_argument for a target size below 1 or an empty source.
RgbaImage resize(RgbaView image, int width, int height, ResampleFilter filter);

// resize() with each pass's rows taken in bands of `band_rows` rows on up to
// `max_threads` threads (0: one per logical processor), where resize() picks
// both from the size of the work. The bytes of the result are the same
// whatever the bands and threads; this is how tests and measurements choose
// them.
// Throws as resize() does, and std::invalid_argument for band_rows below 1.
RgbaImage resize_in_bands(RgbaView image, int width, int height, ResampleFilter filter,
                          int band_rows, std::size_t max_threads);

}  // namespace pelorin
