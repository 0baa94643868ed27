#include "desktop/json_dialect.h"

#include <locale.h>
#include <stdlib.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <optional>
#include <stdexcept>
#include <system_error>
#include <vector>

#include "engine/double_text.h"

namespace pelorin {

using nlohmann::ordered_json;

std::string read_file_bytes(const std::filesystem::path& path) {
  const std::unique_ptr<std::FILE, int (*)(std::FILE*)> f(std::fopen(path.c_str(), "rb"),
                                                          &std::fclose);
  if (!f) throw std::runtime_error(path.string() + ": cannot open: " + std::strerror(errno));
  std::string content;
  char buf[65536];
  std::size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f.get())) > 0) content.append(buf, n);
  if (std::ferror(f.get())) {
    throw std::runtime_error(path.string() + ": cannot read: " + std::strerror(errno));
  }
  return content;
}

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// strtod in the C locale, whatever locale the toolkit has set: JSON's decimal
// point is always '.'.
double c_strtod(const std::string& number) {
  static const locale_t c_locale = newlocale(LC_ALL_MASK, "C", nullptr);
  return strtod_l(number.c_str(), nullptr, c_locale);
}

// The end of the JSON number that starts at `at` (longest match of the
// number grammar, -?(0|[1-9][0-9]*)(.[0-9]+)?([eE][+-]?[0-9]+)?; the parser
// judges what follows it), or `at` when no number starts there.
std::size_t number_end(std::string_view text, std::size_t at) {
  auto digits = [&](std::size_t i) {
    while (i < text.size() && is_digit(text[i])) ++i;
    return i;
  };
  std::size_t i = at;
  if (i < text.size() && text[i] == '-') ++i;
  if (i >= text.size() || !is_digit(text[i])) return at;
  i = text[i] == '0' ? i + 1 : digits(i);
  if (i + 1 < text.size() && text[i] == '.' && is_digit(text[i + 1])) i = digits(i + 1);
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    std::size_t j = i + 1;
    if (j < text.size() && (text[j] == '+' || text[j] == '-')) ++j;
    if (j < text.size() && is_digit(text[j])) i = digits(j);
  }
  return i;
}

bool is_integer_text(std::string_view text) {
  return !text.empty() && number_end(text, 0) == text.size() &&
         text.find_first_of(".eE") == std::string_view::npos;
}

// Past the end of the JSON text that opens with the quote at `at`; a
// backslash escapes the next byte.
std::size_t string_end(std::string_view text, std::size_t at) {
  std::size_t i = at + 1;
  for (; i < text.size() && text[i] != '"'; ++i) {
    if (text[i] == '\\') ++i;
  }
  return i + 1;
}

// Any subtype does: JSON text never produces a binary value.
constexpr std::uint8_t kIntegerDigitsSubtype = 'I';

}  // namespace

ordered_json parse_json_text(std::string text) {
  // The non-finite doubles: the words NaN, Infinity and -Infinity, which the
  // writer produces, and numbers too large for a double, which read as
  // infinity. The JSON parser knows neither, so each becomes a null (padded
  // with spaces to keep the columns of later errors) and the null is turned
  // back into its double as it is parsed. Values are parsed in text order,
  // so the n-th null value is the n-th null literal or stand-in here.
  // Integers beyond 64 bits, which the parser would read as doubles, take
  // the same way back as their stand-in.
  std::vector<std::optional<ordered_json>> nulls;  // nullopt: a real null
  bool replaced = false;
  auto stand_in = [&](std::size_t at, std::size_t length, ordered_json value) {
    text.replace(at, length, "null" + std::string(length > 4 ? length - 4 : 0, ' '));
    nulls.push_back(std::move(value));
    replaced = true;
  };
  auto word_at = [&text](std::size_t at, std::string_view word) {
    return text.compare(at, word.size(), word) == 0;
  };
  for (std::size_t i = 0; i < text.size();) {
    const char c = text[i];
    if (c == '"') {
      i = string_end(text, i);
    } else if (c == 'n' && word_at(i, "null")) {
      nulls.push_back(std::nullopt);
      i += 4;
    } else if (c == 'N' && word_at(i, "NaN")) {
      stand_in(i, 3, std::numeric_limits<double>::quiet_NaN());
      i += 4;
    } else if (c == 'I' && word_at(i, "Infinity")) {
      stand_in(i, 8, std::numeric_limits<double>::infinity());
      i += 8;
    } else if (c == '-' && word_at(i, "-Infinity")) {
      stand_in(i, 9, -std::numeric_limits<double>::infinity());
      i += 9;
    } else if (c == '-' || is_digit(c)) {
      const std::size_t end = number_end(text, i);
      const std::string number = text.substr(i, end - i);
      std::optional<ordered_json> replacement;
      if (number.find_first_of(".eE") != std::string::npos) {
        const double value = c_strtod(number);
        if (std::isinf(value)) replacement = value;
      } else if (!number.empty()) {
        ordered_json integer = json_integer(number);
        if (integer.is_binary()) replacement = std::move(integer);
      }
      if (replacement) {
        stand_in(i, end - i, std::move(*replacement));
        i += std::max<std::size_t>(end - i, 4);
      } else {
        i = std::max(end, i + 1);
      }
    } else {
      ++i;
    }
  }
  if (!replaced) return ordered_json::parse(text);
  std::size_t seen = 0;
  const ordered_json::parser_callback_t restore = [&](int, ordered_json::parse_event_t event,
                                                      ordered_json& parsed) {
    if (event == ordered_json::parse_event_t::value && parsed.is_null()) {
      if (seen < nulls.size() && nulls[seen]) parsed = std::move(*nulls[seen]);
      ++seen;
    }
    return true;
  };
  return ordered_json::parse(text, restore);
}

void refuse_deep_nesting(std::string_view text, const std::filesystem::path& source) {
  int depth = 0;
  for (std::size_t i = 0; i < text.size();) {
    const char c = text[i];
    if (c == '"') {
      i = string_end(text, i);
      continue;
    }
    if (c == '[' || c == '{') {
      if (++depth > MAX_JSON_NESTING) {
        throw std::runtime_error(source.string() + ": nested more than " +
                                 std::to_string(MAX_JSON_NESTING) + " levels deep");
      }
    } else if ((c == ']' || c == '}') && depth > 0) {
      --depth;
    }
    ++i;
  }
}

ordered_json read_json_file(const std::filesystem::path& path) {
  const std::string content = read_file_bytes(path);
  if (content.starts_with("\xEF\xBB\xBF")) {
    throw std::runtime_error(path.string() + ": byte-order mark at start");
  }
  refuse_deep_nesting(content, path);
  try {
    return parse_json_text(content);
  } catch (const ordered_json::exception& e) {
    throw std::runtime_error(path.string() + ": " + e.what());
  }
}

std::string format_double(double value) {
  // JSON has no inf or nan; Python's json writes them as these words.
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value > 0 ? "Infinity" : "-Infinity";
  return shortest_double_text(value);
}

ordered_json json_integer(std::string_view digits) {
  if (!is_integer_text(digits)) {
    throw std::invalid_argument("not an integer: \"" + std::string(digits) + "\"");
  }
  const char* const first = digits.data();
  const char* const last = first + digits.size();
  std::int64_t signed_value = 0;
  if (const auto [end, ec] = std::from_chars(first, last, signed_value);
      ec == std::errc() && end == last) {
    return signed_value;
  }
  std::uint64_t unsigned_value = 0;
  if (const auto [end, ec] = std::from_chars(first, last, unsigned_value);
      ec == std::errc() && end == last) {
    return unsigned_value;
  }
  return ordered_json::binary(std::vector<std::uint8_t>(first, last), kIntegerDigitsSubtype);
}

std::optional<std::string> big_integer_digits(const ordered_json& value) {
  if (!value.is_binary()) return std::nullopt;
  const ordered_json::binary_t& bytes = value.get_binary();
  if (!bytes.has_subtype() || bytes.subtype() != kIntegerDigitsSubtype) return std::nullopt;
  return std::string(bytes.begin(), bytes.end());
}

namespace {

// kFile: the layout of format_json_file; kLine: nlohmann's dump() on one line.
enum class Layout { kFile, kLine };

// Recursive, which is safe as every value read from a file is at most
// MAX_JSON_NESTING deep.
void write_value(std::string& out, const ordered_json& value, Layout layout, int depth) {
  const bool file = layout == Layout::kFile;
  // What opens each member or element, and what precedes the closing bracket.
  auto line_start = [file](int level) {
    if (!file) return std::string();
    std::string start(1 + static_cast<std::size_t>(level) * 2, ' ');
    start[0] = '\n';
    return start;
  };
  switch (value.type()) {
    case ordered_json::value_t::object:
    case ordered_json::value_t::array: {
      const bool object = value.is_object();
      if (value.empty()) {
        out += object ? "{}" : "[]";
        return;
      }
      const std::string inner = line_start(depth + 1);
      out += object ? "{" : "[";
      bool first = true;
      for (const auto& item : value.items()) {
        if (!first) out += ",";
        first = false;
        out += inner;
        if (object) out += ordered_json(item.key()).dump(-1, ' ', false) + (file ? ": " : ":");
        write_value(out, item.value(), layout, depth + 1);
      }
      out += line_start(depth) + (object ? "}" : "]");
      return;
    }
    case ordered_json::value_t::number_float:
      out += file ? format_double(value.get<double>()) : value.dump();
      return;
    case ordered_json::value_t::binary:
      if (const std::optional<std::string> digits = big_integer_digits(value)) {
        out += *digits;
        return;
      }
      break;
    default:
      break;
  }
  // Texts, integers, booleans and null: nlohmann escapes only what JSON requires.
  out += value.dump(-1, ' ', false);
}

}  // namespace

std::string format_json_file(const ordered_json& value) {
  std::string out;
  write_value(out, value, Layout::kFile, 0);
  return out;
}

std::string json_text(const ordered_json& value) {
  std::string out;
  write_value(out, value, Layout::kLine, 0);
  return out;
}

std::string json_type_name(const ordered_json& value) {
  return big_integer_digits(value) ? "number" : value.type_name();
}

}  // namespace pelorin
