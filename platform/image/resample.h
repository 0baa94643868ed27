// Resizing of RGBA images by separable convolution.
//
// Both filters work on premultiplied alpha (colour x alpha before the filter,
// divided back after, rounded), so fully transparent pixels never bleed their
// colour into their neighbours. The kernel support widens with the reduction
// factor, so strong reductions are anti-aliased.
// Metadata: none is carried; the result is a new image.
#pragma once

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
RgbaImage resize(const RgbaImage& image, int width, int height, ResampleFilter filter);

}  // namespace pelorin
