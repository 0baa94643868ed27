#include "desktop/conversion_values.h"

#include <cstdlib>
#include <limits>
#include <optional>
#include <stdexcept>
#include <string>

#include "desktop/json_dialect.h"
#include "engine/gore_engine.h"

namespace pelorin {

double setting_number(const nlohmann::ordered_json& value, std::string_view key) {
  // An integer beyond 64 bits is a number too, as the double nearest to it;
  // its text has no decimal point, so the locale cannot change the reading.
  if (const std::optional<std::string> digits = big_integer_digits(value)) {
    return std::strtod(digits->c_str(), nullptr);
  }
  if (!value.is_number()) {
    throw std::invalid_argument(std::string(key) + " is not a number: " + json_text(value));
  }
  return value.get<double>();
}

RgbaImage convert_image(const RgbaImage& image, const ConversionValues& values, bool highres) {
  // The save passes the gores unchecked; a count that does not fit the
  // engine's integer must not wrap around into a plausible one.
  const std::optional<long long> gores = values.gores.to_long_long();
  if (!gores || *gores < std::numeric_limits<int>::min() ||
      *gores > std::numeric_limits<int>::max()) {
    throw std::out_of_range("number of gores out of range: " + values.gores.digits());
  }
  const WarpValues& w = values.warp;
  return convert_to_curved_gores_symmetric_cv2_parallel(
      image, static_cast<int>(*gores), w.mode, w.strength, w.bias, w.p1, w.p2, w.flat_center,
      w.slope_width, w.min_row_width, w.invert, w.frequency, w.f_top, w.f_bottom, highres);
}

}  // namespace pelorin
