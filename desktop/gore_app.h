// The main window of Pelorin, which is also the root window of Tk.
//
// The program makes exactly one GoreApp; its attributes are the whole
// main-window state, and its methods are the event handlers. The methods are
// defined in the gore_app_*.cpp files, one per area of the window.
//
// Threads: everything runs on the one GUI thread.
// Errors: the constructor throws when the window cannot be built (icon,
// "config.json", the start-up values); the start-up ends the process then.
// Errors that escape a handler are reported on standard error by the Tk
// layer, and the window goes on.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <utility>

#include <nlohmann/json.hpp>

#include "desktop/translation_table.h"
#include "platform/image/resolution.h"
#include "platform/image/rgba_image.h"
#include "platform/tk/text_keys.h"
#include "platform/tk/tk_interp.h"
#include "platform/tk/tk_photo.h"
#include "platform/tk/tk_variable.h"

namespace pelorin {

struct DecodedImage;

// The window's name for an image resolution, which tests use.
using ImageDpi = Dpi;

class GoreApp {
  // First, so that it is made before and destroyed after every variable,
  // widget and photo image below that lives in it.
  TkInterp tk_;

 public:
  using Json = nlohmann::ordered_json;

  // The member "debug" of "config.json" as the module start-up read it (false
  // when absent); tested as a truth value with debug_on().
  static const Json& DEBUG();
  static bool debug_on();

  // Builds the window, its menus and controls, and takes the start-up values
  // from "config.json" (written once on the way, with the background colour).
  GoreApp();
  ~GoreApp();
  GoreApp(const GoreApp&) = delete;
  GoreApp& operator=(const GoreApp&) = delete;

  // Runs the event loop until on_exit() ends it.
  void mainloop();

  // The interpreter whose root window this is.
  TkInterp& tk() { return tk_; }

  // ---- configuration and texts (gore_app.cpp)
  // The member `key` of config_data, else its DEFAULTS value; a key outside
  // DEFAULTS throws std::out_of_range.
  Json get_param(const std::string& key) const;
  std::string tr_menu(const std::string& key) const;
  std::string tr_label(const std::string& key) const;
  std::string tr_msg(const std::string& key) const;
  std::string tr_window(const std::string& key) const;
  std::string tr_about(const std::string& key) const;

  // ---- window content (gore_app_widgets.cpp)
  void create_widgets();

  // ---- menus, background colour, About (gore_app_menus.cpp)
  void create_menu_bar();
  void update_bg_color();
  void show_about();

  // ---- opening an image (gore_app_open.cpp)
  void select_input_file();
  Dpi get_image_dpi(const DecodedImage& image);

  // ---- reset and restore (gore_app_reset.cpp)
  void reset_parameters();
  void restore_loaded_parameters();

  // ---- curve-mode rules (gore_app_mode.cpp)
  // `event` is the Tk event when the combo box's binding calls; unused.
  void on_mode_change(const TkInterp::Arguments* event = nullptr);

  // ---- preview (gore_app_preview.cpp)
  void run_conversion();
  void show_preview(const RgbaImage* image);

  // ---- saving the gore image (gore_app_save.cpp)
  void save_output_image();

  // ---- parameter files (gore_app_parameter_files.cpp)
  void load_parameters_from_file();
  void save_parameters_to_file();

  // ---- exit (gore_app_exit.cpp)
  void on_exit();

  // ---- language switching (gore_app_language.cpp)
  void change_language(const std::string& lang_code);
  void update_translations();
  void update_texts();

  // ---- helpers shared by the handlers (gore_app.cpp)
  // Sets a control variable to a value of a JSON record: a number keeps its
  // kind (an integer of any size is its digits), a text is the text, true and
  // false are 1 and 0; null, lists and objects are held as their JSON text.
  static void set_from_json(StringVar& var, const Json& value);
  static void set_from_json(IntVar& var, const Json& value);
  static void set_from_json(DoubleVar& var, const Json& value);
  // The boolean variable takes true, false, an integer of any size (0 is
  // false) or a text that Tcl reads as a boolean; it refuses null, a number
  // with a fraction part (1.0 too), lists and objects with
  // std::invalid_argument.
  static void set_from_json(BoolVar& var, const Json& value);

  // Shows one of the toolkit's modal message boxes over the window.
  void show_error(const std::string& title, const std::string& message);
  void show_info(const std::string& title, const std::string& message);

  // ---- the main-window state
  // Configuration and language.
  Json config_data;
  std::string initial_bg_color;
  StringVar bg_color_var;
  std::string current_lang;

  // Start-up values, exactly as "config.json" or DEFAULTS hold them.
  Json initial_gores, initial_frequency, initial_mode, initial_invert, initial_strength,
      initial_bias, initial_p1, initial_p2, initial_flat_center, initial_slope_width,
      initial_f_top, initial_f_bottom;

  // Rendering settings, used as stored; their readers convert them.
  Json min_row_width, preview_max_width, preview_max_height;

  // Translation tables.
  TranslationTable menu_translations, label_translations, message_translations,
      window_translations, about_translations;

  // Image and file state.
  std::optional<RgbaImage> input_image;
  std::optional<RgbaImage> output_image;
  std::optional<TkPhoto> tk_preview;
  std::optional<Json> last_loaded_parameters;
  Dpi image_dpi{300.0, 300.0};

  // Bound variables of the controls.
  StringVar mode_var;
  IntVar gores_var;
  BoolVar invert_var;
  DoubleVar strength_var, bias_var, frequency_var, p1_var, p2_var, flat_center_var,
      slope_width_var, f_top_var, f_bottom_var;

  // Widgets, as Tk path names.
  std::string label_gores, label_strength, label_bias, label_frequency, invert_check,
      label_curve_type, run_button, restore_button;
  std::string p1_label, p1_entry, p2_label, p2_entry;
  std::string flat_center_label, flat_center_entry, slope_width_label, slope_width_entry;
  std::string f_top_label, f_top_entry, f_bottom_label, f_bottom_entry;
  std::string gores_entry, frequency_entry;
  std::string canvas;
  std::string save_message_label;

  // Menus of the latest build, as Tk path names.
  std::string menubar, file_menu, settings_menu, language_submenu, bg_color_submenu, help_menu;

  // The curve-mode combo box, which is no attribute of the window but which
  // tests type into.
  static constexpr const char* kModeComboPath = ".button_frame.mode_combo";

 private:
  // Registers `method` as the Tcl command `name`, for -command options and bindings.
  void bind_command(const std::string& name, std::function<void(const TkInterp::Arguments&)> method);

  std::optional<TkPhoto> icon_;
  // Counts menu-bar builds, so each build gets fresh Tk path names.
  int menu_build_ = 0;
  // The labelled entries of the latest menu bar and the widgets with a
  // translated text, for relabelling.
  TextKeys menu_texts_;
  TextKeys widget_texts_;
};

// The operating system's name as the exit sound chooses by it: "Windows",
// "Darwin", "Linux", ...
std::string operating_system_name();
// Makes operating_system_name() return `name` from now on; an empty text
// returns to the real name. For tests of the other systems' branches.
void override_operating_system_name(const std::string& name);

}  // namespace pelorin
