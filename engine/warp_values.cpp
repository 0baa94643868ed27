#include "engine/warp_values.h"

namespace pelorin {

WarpValues make_warp_values(std::string_view mode, double strength, double bias, double p1,
                            double p2, double flat_center, double slope_width,
                            double min_row_width, bool invert, double frequency, double f_top,
                            double f_bottom) {
  return {.mode = std::string(mode),
          .strength = strength,
          .bias = bias,
          .p1 = p1,
          .p2 = p2,
          .flat_center = flat_center,
          .slope_width = slope_width,
          .min_row_width = min_row_width,
          .invert = invert,
          .frequency = frequency,
          .f_top = f_top,
          .f_bottom = f_bottom};
}

}  // namespace pelorin
