// Parameter files (".pnq"): writing the controls out and reading them back.
#include <exception>
#include <filesystem>
#include <stdexcept>
#include <string>

#include "desktop/config_file.h"
#include "desktop/json_dialect.h"
#include "desktop/gore_app.h"
#include "platform/file/replace_file.h"
#include "platform/tk/tk_dialogs.h"

namespace pelorin {

namespace {

constexpr const char* kExtension = ".pnq";

// A member of `record`, or `fallback` when it has none (whatever the value).
const nlohmann::ordered_json& member_or(const nlohmann::ordered_json& record, const char* key,
                                        const nlohmann::ordered_json& fallback) {
  const auto it = record.find(key);
  return it == record.end() ? fallback : *it;
}

}  // namespace

void GoreApp::save_parameters_to_file() {
  // Read before the dialog: a control that is not a number ends the handler
  // here, reported like any handler error, and no dialog opens.
  Json params = Json::object();
  params["gores"] = json_integer(gores_var.exact().digits());
  params["curve_mode"] = mode_var.get();
  params["invert"] = invert_var.get();
  params["strength"] = strength_var.get();
  params["bias"] = bias_var.get();
  params["frequency"] = frequency_var.get();
  params["bezier_p1"] = p1_var.get();
  params["bezier_p2"] = p2_var.get();
  params["flat_center"] = flat_center_var.get();
  params["slope_width"] = slope_width_var.get();
  params["f_top"] = f_top_var.get();
  params["f_bottom"] = f_bottom_var.get();

  const std::string path = ask_save_file(tk_, {{"Pelorin Parameter File", {"*.pnq"}}}, kExtension);
  if (path.empty()) return;
  try {
    replace_file_contents(std::filesystem::path(path), format_json_file(params));
    show_info(tr_msg("info"), tr_msg("param_save_success"));
  } catch (const std::exception& e) {
    show_error(tr_msg("error"), tr_msg("param_save_error") + "\n" + e.what());
  }
}

void GoreApp::load_parameters_from_file() {
  const std::string path = ask_open_file(tk_, {{"Pelorin Parameters", {"*.pnq"}}}, kExtension);
  if (path.empty()) return;
  try {
    const Json data = read_json_file(std::filesystem::path(path));
    if (!data.is_object()) {
      throw std::runtime_error(path + ": holds a JSON " + json_type_name(data) + ", not an object");
    }
    set_from_json(gores_var, member_or(data, "gores", 12));
    set_from_json(mode_var, member_or(data, "curve_mode", "cos"));
    set_from_json(invert_var, member_or(data, "invert", false));
    set_from_json(strength_var, member_or(data, "strength", 1.0));
    set_from_json(bias_var, member_or(data, "bias", 0.0));
    set_from_json(frequency_var, member_or(data, "frequency", 1.0));
    set_from_json(p1_var, member_or(data, "bezier_p1", 0.3));
    set_from_json(p2_var, member_or(data, "bezier_p2", 0.7));
    set_from_json(flat_center_var, member_or(data, "flat_center", 0.5));
    set_from_json(slope_width_var, member_or(data, "slope_width", 0.3));
    set_from_json(f_top_var, member_or(data, "f_top", DEFAULTS.at("f_top")));
    set_from_json(f_bottom_var, member_or(data, "f_bottom", DEFAULTS.at("f_bottom")));
    last_loaded_parameters = data;
    on_mode_change();
  } catch (const std::exception& e) {
    show_error(tr_msg("error"), tr_msg("load_params_error") + "\n" + e.what());
  }
}

}  // namespace pelorin
