// The values that the preview and the save hand to the conversion engine:
// the number of gores and the warp values as the controls read them, and the
// rendering settings, which the window keeps as "config.json" stored them.
//
// Threads: any. Errors: std::invalid_argument for a setting that is not a
// number (an integer of any size is one), std::out_of_range for a number of
// gores beyond what the engine takes, and whatever the engine raises.
#pragma once

#include <nlohmann/json.hpp>
#include <string_view>

#include "engine/row_warper.h"
#include "platform/image/rgba_image.h"
#include "platform/tk/exact_integer.h"

namespace pelorin {

struct ConversionValues {
  // Exact, as the control holds it: a count beyond any C++ integer is refused
  // with its own digits.
  ExactInteger gores = 12;
  WarpValues warp;  // min_row_width included
};

// A rendering setting as a number; `key` names it in the error.
double setting_number(const nlohmann::ordered_json& value, std::string_view key);

// The engine's gore image of `image`, of the image's size.
RgbaImage convert_image(const RgbaImage& image, const ConversionValues& values, bool highres);

}  // namespace pelorin
