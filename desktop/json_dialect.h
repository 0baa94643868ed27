// The JSON text that Pelorin reads and writes: "config.json", the parameter
// files and the translation files.
//
// Records are nlohmann::ordered_json so that member order and the integer and
// double kinds of numbers survive a read and a write unchanged. An integer
// beyond 64 bits, which nlohmann would turn into a double, is held as a
// stand-in that JSON text never produces: a binary value of a subtype of ours
// holding the integer's decimal digits (see json_integer). Everything that
// branches on a value's kind treats it as the integer it stands for.
//
// Threads: any; nothing here holds state.
// Errors: std::runtime_error naming the file and what went wrong, unless a
// function says otherwise.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace pelorin {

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

// The layout of every JSON file the program writes: two-space indentation,
// ": " after keys, member order kept, non-ASCII characters unescaped, doubles
// in their shortest round-trip form with ".0" for whole numbers, no line
// break at the end, "{}" and "[]" for empty containers, integers of any size
// as their digits.
std::string format_json_file(const nlohmann::ordered_json& value);

// The shortest text that reads back as `value`, as Python writes a float:
// 1.0, 0.3, 1e-05, 1e+16, Infinity, NaN.
std::string format_double(double value);

}  // namespace pelorin
