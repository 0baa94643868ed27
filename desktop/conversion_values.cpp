#include "desktop/conversion_values.h"

#include <limits>
#include <stdexcept>
#include <string>

#include "engine/gore_engine.h"

namespace pelorin {

double setting_number(const nlohmann::ordered_json& value, std::string_view key) {
  if (!value.is_number()) {
    throw std::invalid_argument(std::string(key) + " is not a number: " + value.dump());
  }
  return value.get<double>();
}

RgbaImage convert_image(const RgbaImage& image, const ConversionValues& values, bool highres) {
  // The save passes the gores unchecked; a count that does not fit the
  // engine's integer must not wrap around into a plausible one.
  if (values.gores < std::numeric_limits<int>::min() ||
      values.gores > std::numeric_limits<int>::max()) {
    throw std::out_of_range("number of gores out of range: " + std::to_string(values.gores));
  }
  const WarpValues& w = values.warp;
  return convert_to_curved_gores_symmetric_cv2_parallel(
      image, static_cast<int>(values.gores), w.mode, w.strength, w.bias, w.p1, w.p2, w.flat_center,
      w.slope_width, w.min_row_width, w.invert, w.frequency, w.f_top, w.f_bottom, highres);
}

}  // namespace pelorin
