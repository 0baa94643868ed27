// The twelve values that shape a gore, as the engine passes them around.
#pragma once

#include <string>
#include <string_view>

namespace pelorin {

// The twelve warp values, in their fixed order, as every warp task carries them.
struct WarpValues {
  std::string mode = "cos";
  double strength = 1.0;
  double bias = 0.0;
  double p1 = 0.3;
  double p2 = 0.7;
  double flat_center = 0.5;
  double slope_width = 0.3;
  double min_row_width = 2;  // pixels; a rendering setting, compared with whole row widths
  bool invert = false;
  double frequency = 1.0;
  double f_top = 1.0;
  double f_bottom = 1.0;
};

// The record of the values that the engine's positional functions take one by
// one, in their order there.
WarpValues make_warp_values(std::string_view mode, double strength, double bias, double p1,
                            double p2, double flat_center, double slope_width,
                            double min_row_width, bool invert, double frequency, double f_top,
                            double f_bottom);

}  // namespace pelorin
