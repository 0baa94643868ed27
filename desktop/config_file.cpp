#include "desktop/config_file.h"

#include <stdexcept>
#include <system_error>

#include "desktop/json_dialect.h"
#include "platform/file/replace_file.h"

namespace pelorin {

using nlohmann::ordered_json;

ordered_json load_config(const std::filesystem::path& path) {
  std::error_code ec;
  // exists() follows links, so a dangling link counts as no file, like a missing one.
  if (!std::filesystem::exists(path, ec)) return ordered_json::object();
  return read_json_file(path);
}

void save_config(const ordered_json& config, const std::filesystem::path& path) {
  replace_file_contents(path, format_json_file(config));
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
      // The stand-in of an integer beyond 64 bits holds its digits: such an
      // integer is never zero, so it is on.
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
