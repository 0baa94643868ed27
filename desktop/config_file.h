// "config.json": reading, writing and the defaults, and the JSON file layout
// that the parameter files share with it.
//
// Records are nlohmann::ordered_json so that member order and the integer and
// double kinds of numbers survive a read and a write unchanged. An integer
// beyond 64 bits, which nlohmann would turn into a double, is held as a
// stand-in that JSON text never produces: a binary value of a subtype of ours
// holding the integer's decimal digits (see json_integer). Everything that
// branches on a value's kind treats it as the integer it stands for.
//
// Threads: any; nothing here holds state beyond the constant DEFAULTS.
// Errors: std::runtime_error naming the file and what went wrong.
#pragma once

#include <filesystem>
#include <optional>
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

// The whole content of `path`, as bytes.
std::string read_file_bytes(const std::filesystem::path& path);

// The deepest nesting a JSON file may have; the outermost container is level 1.
inline constexpr int MAX_JSON_NESTING = 1000;

// Throws std::runtime_error "<source>: nested more than 1000 levels deep" when
// the JSON text `text`, the content of `source`, opens containers deeper than
// MAX_JSON_NESTING; brackets inside texts do not count. Every reader of a file
// calls it before parsing, so that the code that walks a value recursively
// (the writer here, nlohmann's copy and dump) never meets a value deep enough
// to exhaust the stack.
void refuse_deep_nesting(std::string_view text, const std::filesystem::path& source);

// Parses one JSON value, reading also the non-finite doubles that the writer
// produces (NaN, Infinity, -Infinity), numbers too large for a double (as
// infinity) and integers of any size (exactly, see json_integer). Throws
// nlohmann::ordered_json::exception for anything else that is not exactly one
// JSON value. Nesting is not limited here; read_json_file limits it.
nlohmann::ordered_json parse_json_text(std::string text);

// Reads a JSON file that the program itself writes. A leading UTF-8
// byte-order mark is refused (the parser would skip it silently), as are
// nesting deeper than MAX_JSON_NESTING, bytes that are not UTF-8 and content
// that is not exactly one JSON value. The value is returned whatever its kind.
nlohmann::ordered_json read_json_file(const std::filesystem::path& path);

// The JSON value of the integer whose decimal digits are `digits`
// (-?(0|[1-9][0-9]*)): nlohmann's integer kinds when it fits 64 bits, signed
// first, else the stand-in that holds the digits. Throws
// std::invalid_argument for a text that is no such integer.
nlohmann::ordered_json json_integer(std::string_view digits);

// The digits of a stand-in made by json_integer; nullopt for any other value.
std::optional<std::string> big_integer_digits(const nlohmann::ordered_json& value);

// The value on one line exactly as nlohmann's dump() writes it, but with a
// stand-in written as its digits: for messages and for the text of a value
// that is shown as it is.
std::string json_text(const nlohmann::ordered_json& value);

// nlohmann's type_name(), "number" for a stand-in.
std::string json_type_name(const nlohmann::ordered_json& value);

// The configuration record: an empty object when nothing named `path`
// exists, else read_json_file(path).
nlohmann::ordered_json load_config(const std::filesystem::path& path = CONFIG_PATH);

// Replaces `path` with format_json_file(config) in one step, so a failed
// write leaves the earlier file as it was.
void save_config(const nlohmann::ordered_json& config,
                 const std::filesystem::path& path = CONFIG_PATH);

// The layout of every JSON file the program writes: two-space indentation,
// ": " after keys, member order kept, non-ASCII characters unescaped, doubles
// in their shortest round-trip form with ".0" for whole numbers, no line
// break at the end, "{}" and "[]" for empty containers, integers of any size
// as their digits.
std::string format_json_file(const nlohmann::ordered_json& value);

// The shortest text that reads back as `value`, as Python writes a float:
// 1.0, 0.3, 1e-05, 1e+16, Infinity, NaN.
std::string format_double(double value);

// The truth value of a setting: false, null, 0, 0.0, "", [] and {} are off;
// everything else is on, the text "false" and any integer beyond 64 bits included.
bool is_truthy(const nlohmann::ordered_json& value);

// The member `key` of `config_data` when present (null included), else the
// DEFAULTS value. A key outside DEFAULTS throws std::out_of_range, whatever
// `config_data` holds.
nlohmann::ordered_json get_param(const nlohmann::ordered_json& config_data, const std::string& key);

}  // namespace pelorin
