#include "engine/width_profile.h"

#include <stdexcept>

namespace pelorin {

std::vector<double> warp_curve_np(std::span<const double>, std::string_view, double, double,
                                  double, double, double, double, bool, double, double,
                                  double) {
  throw std::logic_error("warp_curve_np is not built yet");
}

}  // namespace pelorin
