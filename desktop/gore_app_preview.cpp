// Validation of the parameter set and the preview on the canvas.
#include <algorithm>
#include <cmath>
#include <iostream>
#include <sstream>
#include <stdexcept>
#include <string>

#include "desktop/conversion_values.h"
#include "desktop/gore_app.h"
#include "desktop/parameter_controls.h"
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
    ConversionValues values = read_controls(*this, kPreviewReadOrder);
    if (const RangeRule* broken = first_broken_rule(values)) {
      show_error(tr_msg("error"), broken->message_key != nullptr ? tr_msg(broken->message_key)
                                                                 : broken->fixed_message);
      output_image.reset();
      return;
    }

    const Size shrunk = fit_within(w, h, setting_number(preview_max_width, "preview_max_width"),
                                   setting_number(preview_max_height, "preview_max_height"));
    const RgbaImage preview_image =
        resize(*input_image, shrunk.width, shrunk.height, ResampleFilter::kBilinear);
    values.warp.min_row_width = setting_number(min_row_width, "min_row_width");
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
