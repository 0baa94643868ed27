// Width profiles: for every pixel row of a segment, the row's width as a
// fraction of the segment width (1.0 = full width).
#pragma once

#include <span>
#include <string_view>
#include <vector>

#include "engine/warp_values.h"

namespace pelorin {

// The width profile of `y_norm` (row positions, 0.0 = top, 1.0 = bottom) for
// curve `mode`, one of "cos", "sin", "sharp", "bulge", "linear", "asym_abs",
// "exp", "tri_curve", "hex_curve", "frustum". Any other mode gives 1.0 on every
// row. With `invert` the result is 1.0 minus the profile. Nothing is validated;
// non-finite values are returned as computed (cleaned only in "hex_curve").
// Pure: the input is not changed and a new array is returned.
std::vector<double> warp_curve_np(std::span<const double> y_norm, std::string_view mode = "cos",
                                  double strength = 1.0, double bias = 0.0, double p1 = 0.3,
                                  double p2 = 0.7, double flat_center = 0.5,
                                  double slope_width = 0.3, bool invert = false,
                                  double frequency = 1.0, double f_top = 1.0,
                                  double f_bottom = 1.0);

// The same profile with the values as one record; its min_row_width plays no part.
std::vector<double> warp_curve_np(std::span<const double> y_norm, const WarpValues& values);

}  // namespace pelorin
