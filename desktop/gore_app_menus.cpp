// The menu bar, the background colour of the preview area and the About box.
#include <string>

#include "desktop/config_file.h"
#include "desktop/gore_app.h"
#include "platform/tk/tk_dialogs.h"

namespace pelorin {

namespace {

// Builds the menu bar from translated labels and handles its background colour and About entries.
// create_menu_bar runs again at a language change: the Tcl commands are bound in the first build
// only, while the menus are made anew and the old bar goes last. The path members then name the
// latest build, on which update_texts relies. A colour choice travels through bg_color_var to the
// canvas and into the saved configuration.
const char* const kLanguageCodes[] = {"ja", "en", "lang3", "lang4", "lang5"};
// Each word is both the end of a "color_" translation key and the value kept in bg_color_var.
// Except for "transparent", it also goes to Tk as a colour name, so a new one must be a name Tk
// knows.
const char* const kBackgroundColors[] = {"transparent", "white", "black", "red", "green", "blue"};

}  // namespace

void GoreApp::create_menu_bar() {
  // The commands reach the window through `this` and hold no menu path, so one registration serves
  // every later build.
  if (menu_build_ == 0) {
    bind_command("pelorin_select_input_file",
                 [this](const TkInterp::Arguments&) { select_input_file(); });
    bind_command("pelorin_save_output_image",
                 [this](const TkInterp::Arguments&) { save_output_image(); });
    bind_command("pelorin_load_parameters_from_file",
                 [this](const TkInterp::Arguments&) { load_parameters_from_file(); });
    bind_command("pelorin_save_parameters_to_file",
                 [this](const TkInterp::Arguments&) { save_parameters_to_file(); });
    bind_command("pelorin_on_exit", [this](const TkInterp::Arguments&) { on_exit(); });
    bind_command("pelorin_change_language", [this](const TkInterp::Arguments& args) {
      change_language(args.at(0));
    });
    bind_command("pelorin_update_bg_color",
                 [this](const TkInterp::Arguments&) { update_bg_color(); });
    bind_command("pelorin_reset_parameters",
                 [this](const TkInterp::Arguments&) { reset_parameters(); });
    bind_command("pelorin_show_about", [this](const TkInterp::Arguments&) { show_about(); });
  }
  // Each build gets fresh path names, so the new bar can stand before the old
  // one (and every menu in it) is destroyed.
  const std::string old_menubar = menubar;
  ++menu_build_;
  TkInterp& tk = tk_;
  // Without -tearoff 0, Tk would put a tear-off entry at position 0 and shift the positions that
  // update_texts uses by one.
  auto new_menu = [&tk](const std::string& path) {
    tk.call({"menu", path, "-tearoff", 0});
    return path;
  };
  auto add_command = [&tk](const std::string& menu, const std::string& label,
                           const TclObj& command) {
    tk.call({menu, "add", "command", "-label", label, "-command", command});
  };
  auto add_cascade = [&tk](const std::string& menu, const std::string& label,
                           const std::string& submenu) {
    tk.call({menu, "add", "cascade", "-label", label, "-menu", submenu});
  };

  // The first build is ".menubar1", the next ".menubar2"; submenu paths start with this name, so
  // builds never share a path.
  menubar = ".menubar" + std::to_string(menu_build_);
  tk.call({"menu", menubar});
  tk.configure(".", "-menu", menubar);

  file_menu = new_menu(menubar + ".file_menu");
  add_command(file_menu, tr_menu("open_image"), "pelorin_select_input_file");
  add_command(file_menu, tr_menu("save_image"), "pelorin_save_output_image");
  tk.call({file_menu, "add", "separator"});
  add_command(file_menu, tr_menu("load_params"), "pelorin_load_parameters_from_file");
  add_command(file_menu, tr_menu("save_params"), "pelorin_save_parameters_to_file");
  tk.call({file_menu, "add", "separator"});
  add_command(file_menu, tr_menu("exit_app"), "pelorin_on_exit");
  add_cascade(menubar, tr_menu("menu_file"), file_menu);

  settings_menu = new_menu(menubar + ".settings_menu");
  language_submenu = new_menu(settings_menu + ".language_submenu");
  // The order of kLanguageCodes fixes the entry positions: "ja" is 0 and "lang5" is 4, as
  // update_texts expects.
  for (const char* code : kLanguageCodes) {
    // The code travels as its own list element, never as script text.
    add_command(language_submenu, tr_menu(std::string("lang_") + code),
                TclObj::list({"pelorin_change_language", code}));
  }
  add_cascade(settings_menu, tr_menu("menu_language"), language_submenu);

  bg_color_submenu = new_menu(settings_menu + ".bg_color_submenu");
  add_cascade(settings_menu, tr_menu("background_color"), bg_color_submenu);
  for (const char* color : kBackgroundColors) {
    // Tk stores the entry's value in the shared variable before it runs the command, so
    // update_bg_color already reads the new choice. After a rebuild, the same variable marks the
    // current colour again.
    tk.call({bg_color_submenu, "add", "radiobutton", "-label",
             tr_menu(std::string("color_") + color), "-variable", bg_color_var.name(), "-value",
             color, "-command", "pelorin_update_bg_color"});
  }
  add_command(settings_menu, tr_menu("reset"), "pelorin_reset_parameters");
  add_cascade(menubar, tr_menu("menu_settings"), settings_menu);

  help_menu = new_menu(menubar + ".help_menu");
  add_command(help_menu, tr_menu("about_app"), "pelorin_show_about");
  add_cascade(menubar, tr_menu("menu_more"), help_menu);

  // Destroying the bar takes its submenus along, as they are its children. The name is empty in
  // the first build, when there is nothing to remove.
  if (!old_menubar.empty()) tk.call({"destroy", old_menubar});
}

void GoreApp::update_bg_color() {
  std::string color = bg_color_var.get();
  // "transparent" is no Tk colour; the canvas borrows the root window's background instead and
  // blends in with it.
  if (color == "transparent") color = tk_.cget(".", "-bg");
  tk_.configure(canvas, "-bg", color);
  // The variable is read again so that the word "transparent" is saved, not the colour it was
  // replaced by above.
  config_data["bg_color"] = bg_color_var.get();
  save_config(config_data);
}

void GoreApp::show_about() {
  const std::string message = tr_about("about_text") + "\n" + tr_about("author_text") + "\n\n" +
                              tr_about("lic_text1") + "\n" + tr_about("lic_text2") + "\n" +
                              tr_about("lic_text3") + "\n" + tr_about("lic_text4");
  show_info(tr_msg("about_app"), message);
}

}  // namespace pelorin
