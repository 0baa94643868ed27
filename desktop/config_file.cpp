#include "desktop/config_file.h"

#include <charconv>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <system_error>

#include "engine/double_text.h"
#include "platform/file/replace_file.h"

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

ordered_json read_json_file(const std::filesystem::path& path) {
  const std::string content = read_file_bytes(path);
  if (content.starts_with("\xEF\xBB\xBF")) {
    throw std::runtime_error(path.string() + ": byte-order mark at start");
  }
  try {
    return ordered_json::parse(content);
  } catch (const ordered_json::exception& e) {
    throw std::runtime_error(path.string() + ": " + e.what());
  }
}

ordered_json load_config(const std::filesystem::path& path) {
  std::error_code ec;
  // exists() follows links, so a dangling link counts as no file, like a missing one.
  if (!std::filesystem::exists(path, ec)) return ordered_json::object();
  return read_json_file(path);
}

void save_config(const ordered_json& config, const std::filesystem::path& path) {
  replace_file_contents(path, format_json_file(config));
}

std::string format_double(double value) {
  // JSON has no inf or nan; Python's json writes them as these words.
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value > 0 ? "Infinity" : "-Infinity";
  return shortest_double_text(value);
}

namespace {

void write_value(std::string& out, const ordered_json& value, int depth) {
  const std::string inner(static_cast<std::size_t>(depth + 1) * 2, ' ');
  const std::string outer(static_cast<std::size_t>(depth) * 2, ' ');
  switch (value.type()) {
    case ordered_json::value_t::object: {
      if (value.empty()) {
        out += "{}";
        return;
      }
      out += "{\n";
      bool first = true;
      for (const auto& [key, member] : value.items()) {
        if (!first) out += ",\n";
        first = false;
        out += inner + ordered_json(key).dump(-1, ' ', false) + ": ";
        write_value(out, member, depth + 1);
      }
      out += "\n" + outer + "}";
      return;
    }
    case ordered_json::value_t::array: {
      if (value.empty()) {
        out += "[]";
        return;
      }
      out += "[\n";
      bool first = true;
      for (const auto& element : value) {
        if (!first) out += ",\n";
        first = false;
        out += inner;
        write_value(out, element, depth + 1);
      }
      out += "\n" + outer + "]";
      return;
    }
    case ordered_json::value_t::number_float:
      out += format_double(value.get<double>());
      return;
    default:
      // Texts, integers, booleans and null: nlohmann escapes only what JSON requires.
      out += value.dump(-1, ' ', false);
      return;
  }
}

}  // namespace

std::string format_json_file(const ordered_json& value) {
  std::string out;
  write_value(out, value, 0);
  return out;
}

bool is_truthy(const ordered_json& value) {
  switch (value.type()) {
    case ordered_json::value_t::null:
    case ordered_json::value_t::discarded:
      return false;
    case ordered_json::value_t::boolean:
      return value.get<bool>();
    case ordered_json::value_t::number_integer:
      return value.get<std::int64_t>() != 0;
    case ordered_json::value_t::number_unsigned:
      return value.get<std::uint64_t>() != 0;
    case ordered_json::value_t::number_float:
      return value.get<double>() != 0.0;  // NaN is on, as it compares unequal
    case ordered_json::value_t::string:
      return !value.get_ref<const std::string&>().empty();
    case ordered_json::value_t::array:
    case ordered_json::value_t::object:
      return !value.empty();
    case ordered_json::value_t::binary:
      return !value.get_binary().empty();
  }
  return true;
}

ordered_json get_param(const ordered_json& config_data, const std::string& key) {
  const auto def = DEFAULTS.find(key);
  if (def == DEFAULTS.end()) throw std::out_of_range("no default value for the key '" + key + "'");
  if (config_data.is_object()) {
    const auto member = config_data.find(key);
    if (member != config_data.end()) return *member;
  }
  return *def;
}

}  // namespace pelorin
