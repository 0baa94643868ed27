// Cropping, filling and compositing of RGBA images. The operations read and
// write through views (image_view.h), so they work on a band of an image's
// rows as they do on the whole; an RgbaImage passes as a view of itself.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/image/image_view.h"
#include "platform/image/rgb_image.h"
#include "platform/image/rgba_image.h"

namespace pelorin {

struct Rgba {
  std::uint8_t r = 0, g = 0, b = 0, a = 0;
  bool operator==(const Rgba&) const = default;
};

// The columns [left, right) and rows [top, bottom) of `image` as a new image.
// REQUIRES: 0 <= left <= right <= width, 0 <= top <= bottom <= height.
// Throws std::out_of_range otherwise.
RgbaImage crop(RgbaView image, int left, int top, int right, int bottom);

// A width x height image with every pixel `color`.
RgbaImage filled_image(int width, int height, Rgba color);

// The colour of a name: "white", "black", "red", "green" (0, 128, 0), "blue",
// or "#rrggbb"; opaque. Throws std::invalid_argument naming an unknown colour.
Rgba color_from_name(std::string_view name);

// Pastes `source` with its top-left corner at (x, y), using its own alpha as
// the mask: every channel of a canvas pixel, alpha included, becomes
// (canvas * (255 - m) + source * m) / 255 rounded to nearest, m = source alpha.
// What falls outside the canvas is cut off.
void paste_with_alpha_mask(MutableRgbaView canvas, RgbaView source, int x, int y);

// Composites `source` over `canvas` ("source over", straight alpha), pixel by
// pixel. On an opaque canvas pixel every colour channel becomes
// round(source * a + canvas * (1 - a)), a = source alpha / 255, and the
// alpha stays 255; on a canvas pixel that is not opaque the general
// source-over rule applies, rounded the same way.
// Throws std::invalid_argument when the two sizes differ.
void alpha_composite(MutableRgbaView canvas, RgbaView source);

// The RGB channels of `image`; its alpha is dropped, not applied.
RgbImage to_rgb(RgbaView image);

}  // namespace pelorin
