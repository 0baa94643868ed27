// Cropping, filling and compositing of RGBA images.
#pragma once

#include <cstdint>
#include <string_view>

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
RgbaImage crop(const RgbaImage& image, int left, int top, int right, int bottom);

// A width x height image with every pixel `color`.
RgbaImage filled_image(int width, int height, Rgba color);

// The colour of a name: "white", "black", "red", "green" (0, 128, 0), "blue",
// or "#rrggbb"; opaque. Throws std::invalid_argument naming an unknown colour.
Rgba color_from_name(std::string_view name);

// Pastes `source` with its top-left corner at (x, y), using its own alpha as
// the mask: every channel of a canvas pixel, alpha included, becomes
// (canvas * (255 - m) + source * m) / 255 rounded to nearest, m = source alpha.
// What falls outside the canvas is cut off.
void paste_with_alpha_mask(RgbaImage& canvas, const RgbaImage& source, int x, int y);

// Composites `source` over `canvas` ("source over", straight alpha), pixel by
// pixel. On an opaque canvas pixel every colour channel becomes
// round(source * a + canvas * (1 - a)), a = source alpha / 255, and the
// alpha stays 255; on a canvas pixel that is not opaque the general
// source-over rule applies, rounded the same way.
// Throws std::invalid_argument when the two sizes differ.
void alpha_composite(RgbaImage& canvas, const RgbaImage& source);

// The RGB channels of `image`; its alpha is dropped, not applied.
RgbImage to_rgb(const RgbaImage& image);

}  // namespace pelorin
