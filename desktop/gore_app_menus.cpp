// The menu bar, the background colour of the preview area and the About box.
#include <string>
#include <vector>

#include "desktop/config_file.h"
#include "desktop/gore_app.h"
#include "platform/tk/tk_dialogs.h"
#include "platform/tk/tk_menu.h"
#include "platform/tk/tk_widgets.h"
#include "platform/tk/tk_window.h"

namespace pelorin {

namespace {

// One entry of a menu.
struct MenuItem {
  enum class Kind { kCommand, kSeparator, kSubmenu, kBackgroundColor };
  Kind kind;
  const char* key = nullptr;       // the label's text key in menu.json
  const char* command = nullptr;   // what a command entry runs
  const char* argument = nullptr;  // the command's argument; the colour a colour entry sets
  const struct Menu* submenu = nullptr;
};

// A menu: the attribute that holds its path, the last element of that path,
// the text key of the entry that opens it, and its entries in order.
struct Menu {
  std::string GoreApp::* path;
  const char* name;
  const char* key;
  std::vector<MenuItem> items;
};

MenuItem command(const char* key, const char* command, const char* argument = nullptr) {
  return {MenuItem::Kind::kCommand, key, command, argument};
}
MenuItem separator() { return {MenuItem::Kind::kSeparator}; }
MenuItem submenu(const Menu& menu) {
  return {MenuItem::Kind::kSubmenu, menu.key, nullptr, nullptr, &menu};
}
MenuItem background_color(const char* key, const char* color) {
  return {MenuItem::Kind::kBackgroundColor, key, "pelorin_update_bg_color", color};
}

const Menu kFileMenu{&GoreApp::file_menu, "file_menu", "menu_file", {
    command("open_image", "pelorin_select_input_file"),
    command("save_image", "pelorin_save_output_image"),
    separator(),
    command("load_params", "pelorin_load_parameters_from_file"),
    command("save_params", "pelorin_save_parameters_to_file"),
    separator(),
    command("exit_app", "pelorin_on_exit"),
}};

const Menu kLanguageMenu{&GoreApp::language_submenu, "language_submenu", "menu_language", {
    command("lang_ja", "pelorin_change_language", "ja"),
    command("lang_en", "pelorin_change_language", "en"),
    command("lang_lang3", "pelorin_change_language", "lang3"),
    command("lang_lang4", "pelorin_change_language", "lang4"),
    command("lang_lang5", "pelorin_change_language", "lang5"),
}};

const Menu kBackgroundColorMenu{&GoreApp::bg_color_submenu, "bg_color_submenu",
                                "background_color", {
    background_color("color_transparent", "transparent"),
    background_color("color_white", "white"),
    background_color("color_black", "black"),
    background_color("color_red", "red"),
    background_color("color_green", "green"),
    background_color("color_blue", "blue"),
}};

const Menu kSettingsMenu{&GoreApp::settings_menu, "settings_menu", "menu_settings", {
    submenu(kLanguageMenu),
    submenu(kBackgroundColorMenu),
    command("reset", "pelorin_reset_parameters"),
}};

const Menu kHelpMenu{&GoreApp::help_menu, "help_menu", "menu_more", {
    command("about_app", "pelorin_show_about"),
}};

const Menu* const kMenuBar[] = {&kFileMenu, &kSettingsMenu, &kHelpMenu};

// Makes `menu` inside `parent` with its entries, then the entry of `parent`
// that opens it.
void build_menu(GoreApp& app, MenuBuilder& menus, const std::string& parent, const Menu& menu) {
  const std::string path = parent + "." + menu.name;
  menus.menu(path);
  app.*menu.path = path;
  for (const MenuItem& item : menu.items) {
    switch (item.kind) {
      case MenuItem::Kind::kCommand:
        // An argument travels as its own list element, never as script text.
        menus.add_command(path, item.key,
                          item.argument == nullptr ? TclObj(item.command)
                                                   : TclObj::list({item.command, item.argument}));
        break;
      case MenuItem::Kind::kSeparator:
        menus.add_separator(path);
        break;
      case MenuItem::Kind::kSubmenu:
        build_menu(app, menus, path, *item.submenu);
        break;
      case MenuItem::Kind::kBackgroundColor:
        menus.add_radio_button(path, item.key, app.bg_color_var.name(), item.argument,
                               item.command);
        break;
    }
  }
  menus.add_cascade(parent, menu.key, path);
}

}  // namespace

void GoreApp::create_menu_bar() {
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
  menu_texts_.clear();
  MenuBuilder menus(tk_, [this](const std::string& key) { return tr_menu(key); }, menu_texts_);
  menubar = ".menubar" + std::to_string(menu_build_);
  menus.menu_bar(menubar);
  set_menu_bar(tk_, menubar);
  for (const Menu* menu : kMenuBar) build_menu(*this, menus, menubar, *menu);
  if (!old_menubar.empty()) destroy(tk_, old_menubar);
}

void GoreApp::update_bg_color() {
  std::string color = bg_color_var.get();
  if (color == "transparent") color = background(tk_, ".");
  set_background(tk_, canvas, color);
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
