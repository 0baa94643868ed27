#include "desktop/flatten.h"

#include <cstring>

#include "platform/parallel/parallel_for.h"

namespace pelorin {

namespace {

constexpr int kBandRows = 32;

void keep_pixels(std::uint8_t*, std::size_t, void*) {}

// Rows [top, top + rows) of `image` as an image of their own, sharing its pixels.
RgbaImage band_view(const RgbaImage& image, int top, int rows) {
  return RgbaImage::adopt(image.width(), rows, const_cast<std::uint8_t*>(image.row(top)),
                          keep_pixels, nullptr);
}

// `rows` rows of `image` from `top`, composited onto `background` into `canvas`
// (an image of those rows' size).
void flatten_band(const RgbaImage& image, int top, int rows, const RgbaImage& background_row,
                  RgbaImage& canvas) {
  for (int y = 0; y < rows; ++y) {
    std::memcpy(canvas.row(y), background_row.data(), background_row.stride());
  }
  alpha_composite(canvas, band_view(image, top, rows));
}

}  // namespace

RgbaImage flatten_onto(const RgbaImage& image, Rgba background) {
  RgbaImage result = RgbaImage::uninitialized(image.width(), image.height());
  const RgbaImage background_row = filled_image(image.width(), 1, background);
  parallel::parallel_for_bands(image.height(), kBandRows, [&](int top, int rows) {
    RgbaImage canvas = band_view(result, top, rows);
    flatten_band(image, top, rows, background_row, canvas);
  });
  return result;
}

RgbImage flatten_onto_rgb(const RgbaImage& image, Rgba background) {
  RgbImage result = RgbImage::uninitialized(image.width(), image.height());
  const RgbaImage background_row = filled_image(image.width(), 1, background);
  parallel::parallel_for_bands(image.height(), kBandRows, [&](int top, int rows) {
    RgbaImage canvas = RgbaImage::uninitialized(image.width(), rows);
    flatten_band(image, top, rows, background_row, canvas);
    const RgbImage rgb = to_rgb(canvas);
    std::memcpy(result.data() + result.stride() * static_cast<std::size_t>(top), rgb.data(),
                rgb.size_bytes());
  });
  return result;
}

void flatten_rows_onto(const RgbaImage& image, Rgba background, int top, int rows,
                       std::uint8_t* out) {
  const RgbaImage background_row = filled_image(image.width(), 1, background);
  RgbaImage canvas = RgbaImage::adopt(image.width(), rows, out, keep_pixels, nullptr);
  flatten_band(image, top, rows, background_row, canvas);
}

}  // namespace pelorin
