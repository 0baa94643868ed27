// Parameter files (".pnq"): writing the controls out and reading them back.
#include <exception>
#include <filesystem>
#include <stdexcept>
#include <string>

#include "desktop/gore_app.h"
#include "desktop/json_dialect.h"
#include "desktop/parameter_controls.h"
#include "platform/file/replace_file.h"
#include "platform/tk/tk_dialogs.h"

namespace pelorin {

namespace {

// Moves the twelve control values to and from a JSON object in a file. Saving collects the values,
// asks for a path and replaces the file's contents; loading parses the file, sets the controls one
// by one, keeps the record and applies the curve-mode rules. Both directions must use the same
// keys. An empty path from the dialog ends either handler without a message.
constexpr const char* kExtension = ".pnq";

}  // namespace

void GoreApp::save_parameters_to_file() {
  // Read before the dialog: a control that is not a number ends the handler
  // here, reported like any handler error, and no dialog opens.
  Json params = Json::object();
  for (Control id : kParameterFileOrder) params[control(id).key] = control_json(*this, id);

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
    set_controls_from(*this, kParameterFileOrder, data);
    last_loaded_parameters = data;
    on_mode_change();
  } catch (const std::exception& e) {
    show_error(tr_msg("error"), tr_msg("load_params_error") + "\n" + e.what());
  }
}

}  // namespace pelorin
