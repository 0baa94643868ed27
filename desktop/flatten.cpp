#include "desktop/flatten.h"

#include <cstring>

#include "platform/image/image_view.h"
#include "platform/parallel/parallel_for.h"

namespace pelorin {

namespace {

constexpr int kBandRows = 32;

// `band` composited onto `background` into `canvas` (a view of the band's size).
void flatten_band(RgbaView band, const RgbaImage& background_row, MutableRgbaView canvas) {
  for (int y = 0; y < canvas.height(); ++y) {
    std::memcpy(canvas.row(y), background_row.data(), background_row.stride());
  }
  alpha_composite(canvas, band);
}

}  // namespace

RgbaImage flatten_onto(const RgbaImage& image, Rgba background) {
  RgbaImage result = RgbaImage::uninitialized(image.width(), image.height());
  const RgbaImage background_row = filled_image(image.width(), 1, background);
  parallel::parallel_for_bands(image.height(), kBandRows, [&](int top, int rows) {
    flatten_band(RgbaView(image).band(top, rows), background_row,
                 MutableRgbaView(result).band(top, rows));
  });
  return result;
}

RgbImage flatten_onto_rgb(const RgbaImage& image, Rgba background) {
  RgbImage result = RgbImage::uninitialized(image.width(), image.height());
  const RgbaImage background_row = filled_image(image.width(), 1, background);
  parallel::parallel_for_bands(image.height(), kBandRows, [&](int top, int rows) {
    RgbaImage canvas = RgbaImage::uninitialized(image.width(), rows);
    flatten_band(RgbaView(image).band(top, rows), background_row, canvas);
    const RgbImage rgb = to_rgb(canvas);
    std::memcpy(result.data() + result.stride() * static_cast<std::size_t>(top), rgb.data(),
                rgb.size_bytes());
  });
  return result;
}

void flatten_rows_onto(const RgbaImage& image, Rgba background, int top, int rows,
                       std::uint8_t* out) {
  const RgbaImage background_row = filled_image(image.width(), 1, background);
  flatten_band(RgbaView(image).band(top, rows), background_row,
               MutableRgbaView(out, image.width(), rows));
}

}  // namespace pelorin
