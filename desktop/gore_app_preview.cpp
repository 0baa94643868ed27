// Validation of the parameter set and the preview on the canvas.
#include <algorithm>
#include <cmath>
#include <iostream>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>

#include "desktop/conversion_values.h"
#include "desktop/gore_app.h"
#include "platform/image/resample.h"
#include "platform/tk/tk_widgets.h"
#include "platform/tk/tk_window.h"

namespace pelorin {

namespace {

struct Size {
  int width = 0;
  int height = 0;
};

// `width` x `height` scaled to fit `bound_width` x `bound_height`, never
// enlarged; each side truncated toward zero. A side of 0 or less is refused.
Size fit_within(int width, int height, double bound_width, double bound_height) {
  double scale = bound_width / width;
  scale = std::min(scale, bound_height / height);
  scale = std::min(scale, 1.0);
  const double fitted_width = std::trunc(width * scale);
  const double fitted_height = std::trunc(height * scale);
  // Written so that a NaN is refused too.
  if (!(fitted_width >= 1 && fitted_height >= 1)) {
    std::ostringstream message;
    message << "a picture of " << width << " x " << height << " pixels shrinks to " << fitted_width
            << " x " << fitted_height << " pixels, which is empty";
    throw std::invalid_argument(message.str());
  }
  return {static_cast<int>(fitted_width), static_cast<int>(fitted_height)};
}

// Both bounds included; a NaN is outside.
bool within(double value, double low, double high) { return low <= value && value <= high; }

constexpr const char* kFrequencyRangeText = "frequency must be between 0.01 and 10.0";

}  // namespace

void GoreApp::run_conversion() {
  if (!input_image) {
    show_error(tr_msg("error"), tr_msg("load_image_error"));
    output_image.reset();
    return;
  }
  const int w = input_image->width();
  const int h = input_image->height();

  try {
    ConversionValues values;
    values.gores = gores_var.exact();
    // Beyond long long is beyond the rule's bounds too.
    const std::optional<long long> gores = values.gores.to_long_long();
    WarpValues& v = values.warp;
    v.mode = mode_var.get();
    v.invert = invert_var.get();
    v.strength = strength_var.get();
    v.bias = bias_var.get();
    v.frequency = frequency_var.get();
    v.p1 = p1_var.get();
    v.p2 = p2_var.get();
    v.flat_center = flat_center_var.get();
    v.slope_width = slope_width_var.get();
    v.f_top = f_top_var.get();
    v.f_bottom = f_bottom_var.get();

    const bool hex_curve = v.mode == "hex_curve";
    // In order; the first that fails is told. A key of nullptr is the one
    // rule whose text is fixed in every language.
    const struct {
      bool passes;
      const char* message_key;
    } rules[] = {
        {gores && 1 <= *gores && *gores <= 128, "gores_range_error"},
        {within(v.strength, 0.01, 10.0), "strength_range_error"},
        {within(v.bias, -1.0, 1.0), "bias_range_error"},
        {within(v.frequency, 0.01, 10.0), nullptr},
        {within(v.p1, 0.0, 1.0) && within(v.p2, 0.0, 1.0), "bezier_range_error"},
        {!hex_curve || within(v.flat_center, 0.0, 1.0), "trapezoid_flat_center_error"},
        {!hex_curve || within(v.slope_width, 0.01, 1.0), "trapezoid_slope_width_error"},
        {within(v.f_top, 0.0, 10.0) && within(v.f_bottom, 0.0, 10.0), "frustum_param_error_body"},
    };
    for (const auto& rule : rules) {
      if (rule.passes) continue;
      show_error(tr_msg("error"),
                 rule.message_key != nullptr ? tr_msg(rule.message_key) : kFrequencyRangeText);
      output_image.reset();
      return;
    }

    const Size shrunk = fit_within(w, h, setting_number(preview_max_width, "preview_max_width"),
                                   setting_number(preview_max_height, "preview_max_height"));
    const RgbaImage preview_image =
        resize(*input_image, shrunk.width, shrunk.height, ResampleFilter::kBilinear);
    v.min_row_width = setting_number(min_row_width, "min_row_width");
    output_image = convert_image(preview_image, values, /*highres=*/false);
    show_preview(&*output_image);
    if (debug_on()) {
      std::cout << "プレビュー用変換解像度: (" << preview_image.width() << ", "
                << preview_image.height() << ")\n"
                << std::flush;
    }
  } catch (const std::exception& e) {
    show_error(tr_msg("error"), tr_msg("conversion_error") + "\n" + e.what());
    output_image.reset();
  }
}

void GoreApp::show_preview(const RgbaImage* image) {
  if (image == nullptr) return;
  if (image->empty()) throw std::invalid_argument("cannot show a picture without pixels");
  const Size size = fit_within(image->width(), image->height(),
                               setting_number(preview_max_width, "preview_max_width"),
                               setting_number(preview_max_height, "preview_max_height"));
  if (debug_on()) {
    std::cout << "preview処理完了（低解像度）: " << size.width << "x" << size.height << '\n'
              << std::flush;
  }
  // A run's result already fits, and the photo copies the pixels anyway, so
  // the displayed copy is made only when the picture has to shrink.
  if (size.width == image->width() && size.height == image->height()) {
    tk_preview = TkPhoto::from_rgba(tk_, *image);
  } else {
    tk_preview =
        TkPhoto::from_rgba(tk_, resize(*image, size.width, size.height, ResampleFilter::kBilinear));
  }
  clear_canvas(tk_, canvas);
  resize_canvas(tk_, canvas, size.width, size.height);
  draw_image_at_origin(tk_, canvas, tk_preview->name());
  set_window_size(tk_, std::max(size.width + 40, 980), size.height + 130);
}

}  // namespace pelorin
