// The main window's construction, its text lookups and the helpers that its
// handlers share.
#include "desktop/gore_app.h"

#include <stdexcept>

#include "desktop/config_file.h"
#include "desktop/json_dialect.h"
#include "desktop/module_startup.h"
#include "desktop/parameter_controls.h"
#include "platform/tk/tk_dialogs.h"
#include "platform/tk/tk_window.h"
#include "platform/tk/window_icon.h"

namespace pelorin {

namespace {

constexpr const char* kIconFile = "pelorin_icon64.ico";

// A JSON value as the text a Tk variable holds for it.
TclObj tcl_value_of(const nlohmann::ordered_json& value) {
  switch (value.type()) {
    case nlohmann::ordered_json::value_t::string:
      return TclObj(value.get_ref<const std::string&>());
    case nlohmann::ordered_json::value_t::number_integer:
      return TclObj(value.get<long long>());
    case nlohmann::ordered_json::value_t::number_unsigned:
      return TclObj(std::to_string(value.get<unsigned long long>()));
    case nlohmann::ordered_json::value_t::number_float:
      return TclObj(value.get<double>());
    case nlohmann::ordered_json::value_t::boolean:
      return TclObj::boolean(value.get<bool>());
    default:
      // An integer beyond 64 bits is its digits, which Tcl reads as that integer.
      return TclObj(json_text(value));
  }
}

// A setting that should be a text (the language, the colour name): a text as
// it stands, anything else as its JSON text.
std::string text_of(const nlohmann::ordered_json& value) {
  return value.is_string() ? value.get<std::string>() : json_text(value);
}

}  // namespace

const GoreApp::Json& GoreApp::DEBUG() { return module_debug_value(); }
bool GoreApp::debug_on() { return is_truthy(DEBUG()); }

GoreApp::GoreApp() {
  if (operating_system_name() == "Windows") {
    set_window_icon_file(tk_, kIconFile);
  } else {
    icon_ = set_window_icon(tk_, kIconFile);
  }

  config_data = load_config();

  const bool has_bg_color = config_data.is_object() && config_data.contains("bg_color");
  initial_bg_color = has_bg_color ? text_of(config_data.at("bg_color")) : "white";
  bg_color_var = StringVar(tk_, "bg_color_var", initial_bg_color);

  current_lang = text_of(get_param("language"));

  for (Control id : kParameterFileOrder) this->*control(id).start_value = get_param(control(id).key);

  min_row_width = get_param("min_row_width");
  preview_max_width = get_param("preview_max_width");
  preview_max_height = get_param("preview_max_height");

  const ShowErrorBox error_box = [this](const std::string& title, const std::string& message) {
    show_error(title, message);
  };
  menu_translations = load_translation_file("menu.json", error_box);
  label_translations = load_translation_file("labels.json", error_box);
  message_translations = load_translation_file("messages.json", error_box);
  window_translations = load_translation_file("window.json", error_box);
  about_translations = load_translation_file("about.json", error_box);

  input_image.reset();
  output_image.reset();
  tk_preview.reset();
  last_loaded_parameters.reset();
  image_dpi = {300.0, 300.0};

  set_window_title(tk_, "Pelorin");
  set_window_size(tk_, 980, 480);

  create_control_variable(*this, Control::kCurveMode);

  create_widgets();
  reset_parameters();

  // The command was registered with the File menu's exit entry.
  on_window_close(tk_, "pelorin_on_exit");
}

GoreApp::~GoreApp() = default;

void GoreApp::mainloop() { tk_.run_event_loop(); }

GoreApp::Json GoreApp::get_param(const std::string& key) const {
  // The qualifier is required: inside the class the plain name finds this one-argument member,
  // which hides the free function.
  return pelorin::get_param(config_data, key);
}

std::string GoreApp::tr_menu(const std::string& key) const {
  // The language is read at each lookup, so a change of current_lang affects later calls but not
  // texts already handed out. The four lookups below work the same way.
  return translate(menu_translations, current_lang, key);
}
std::string GoreApp::tr_label(const std::string& key) const {
  return translate(label_translations, current_lang, key);
}
std::string GoreApp::tr_msg(const std::string& key) const {
  return translate(message_translations, current_lang, key);
}
std::string GoreApp::tr_window(const std::string& key) const {
  return translate(window_translations, current_lang, key);
}
std::string GoreApp::tr_about(const std::string& key) const {
  return translate(about_translations, current_lang, key);
}

// The number overloads do not check the kind: a text stored for a number setting is passed on as
// that text.
void GoreApp::set_from_json(StringVar& var, const Json& value) { var.set_value(tcl_value_of(value)); }
void GoreApp::set_from_json(IntVar& var, const Json& value) { var.set_value(tcl_value_of(value)); }
void GoreApp::set_from_json(DoubleVar& var, const Json& value) { var.set_value(tcl_value_of(value)); }

void GoreApp::set_from_json(BoolVar& var, const Json& value) {
  if (value.is_boolean()) {
    var.set(value.get<bool>());
  } else if (value.is_number_integer()) {
    // number_integer covers the unsigned kind too; only zero is false.
    var.set(value.is_number_unsigned() ? value.get<unsigned long long>() != 0
                                       : value.get<long long>() != 0);
  } else if (big_integer_digits(value)) {
    var.set(true);  // an integer beyond 64 bits is never zero
  } else if (value.is_string()) {
    var.set_value(TclObj(value.get_ref<const std::string&>()));
  } else {
    throw std::invalid_argument("expected boolean value but got " + json_text(value));
  }
}

void GoreApp::show_error(const std::string& title, const std::string& message) {
  show_message(tk_, MessageIcon::kError, title, message);
}

void GoreApp::show_info(const std::string& title, const std::string& message) {
  show_message(tk_, MessageIcon::kInfo, title, message);
}

void GoreApp::bind_command(const std::string& name,
                           std::function<void(const TkInterp::Arguments&)> method) {
  // From here on Tcl scripts can call the method by `name`, so whatever it captures must live as
  // long as the command can be called.
  tk_.create_command(name, std::move(method));
}

}  // namespace pelorin
