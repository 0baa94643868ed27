// "config.json": reading, writing and the defaults, and the truth value of a
// setting. The file is written in the JSON text of json_dialect.h; an integer
// beyond 64 bits in it is that file's stand-in, which is_truthy reads as the
// integer it stands for.
//
// Threads: any; nothing here holds state beyond the constant DEFAULTS.
// Errors: std::runtime_error naming the file and what went wrong.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace pelorin {

// Relative on purpose: start-up makes the program directory the working directory.
inline constexpr std::string_view CONFIG_PATH = "config.json";

// The sixteen defaults, in order: the parameter set, the rendering settings
// and the language. Defined in the header so that it is initialised before
// any later definition of a translation unit that includes it.
inline const nlohmann::ordered_json DEFAULTS = {
    {"gores", 12},
    {"curve_mode", "cos"},
    {"invert", false},
    {"strength", 1.0},
    {"bias", 0.0},
    {"frequency", 1.0},
    {"bezier_p1", 0.3},
    {"bezier_p2", 0.7},
    {"flat_center", 0.5},
    {"slope_width", 0.3},
    {"f_top", 1.0},
    {"f_bottom", 1.0},
    {"min_row_width", 2},
    {"preview_max_width", 960},
    {"preview_max_height", 480},
    {"language", "ja"},
};

// The configuration record: an empty object when nothing named `path`
// exists, else read_json_file(path).
nlohmann::ordered_json load_config(const std::filesystem::path& path = CONFIG_PATH);

// Replaces `path` with format_json_file(config) in one step, so a failed
// write leaves the earlier file as it was.
void save_config(const nlohmann::ordered_json& config,
                 const std::filesystem::path& path = CONFIG_PATH);

// The truth value of a setting: false, null, 0, 0.0, "", [] and {} are off;
// everything else is on, the text "false" and any integer beyond 64 bits included.
bool is_truthy(const nlohmann::ordered_json& value);

// The member `key` of `config_data` when present (null included), else the
// DEFAULTS value. A key outside DEFAULTS throws std::out_of_range, whatever
// `config_data` holds.
nlohmann::ordered_json get_param(const nlohmann::ordered_json& config_data, const std::string& key);

}  // namespace pelorin
