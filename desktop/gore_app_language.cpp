// Switching the interface language while the program runs.
#include <string>

#include "desktop/config_file.h"
#include "desktop/gore_app.h"

namespace pelorin {

// Switches the interface language. A code found in the menu table goes into current_lang and
// config_data, is written out, and is then applied in two steps: the menu bar is rebuilt and the
// remaining texts are set again. That order matters, because the relabelling addresses menus
// through the path names and entry positions of the latest build.
void GoreApp::change_language(const std::string& lang_code) {
  // Only the languages the menu table offers can be chosen; the table is
  // consulted afresh each time.
  if (!menu_translations.is_object() || !menu_translations.contains(lang_code)) {
    show_error("Language Error", "Language '" + lang_code +
                                     "' is not available.\n\nPlease edit JSON files to add it.");
    return;
  }
  current_lang = lang_code;
  config_data["language"] = lang_code;
  save_config(config_data);
  update_translations();
}

void GoreApp::update_translations() {
  create_menu_bar();
  update_texts();
}

void GoreApp::update_texts() {
  // With an image open, the title carries the file name that select_input_file put there, so it is
  // left alone.
  if (!input_image) tk_.call({"wm", "title", ".", tr_menu("app_title")});

  // Positions follow the order in create_menu_bar, and separators count: they hold 2 and 5 in the
  // file menu, so "load_params" is 3 and "exit_app" is 6.
  const struct {
    const std::string& menu;
    int index;
    const char* key;
  } entries[] = {
      {file_menu, 0, "open_image"},         {file_menu, 1, "save_image"},
      {file_menu, 3, "load_params"},        {file_menu, 4, "save_params"},
      {file_menu, 6, "exit_app"},           {settings_menu, 0, "menu_language"},
      {language_submenu, 0, "lang_ja"},     {language_submenu, 1, "lang_en"},
      {language_submenu, 2, "lang_lang3"},  {language_submenu, 3, "lang_lang4"},
      {language_submenu, 4, "lang_lang5"},  {settings_menu, 1, "background_color"},
      {settings_menu, 2, "reset"},          {help_menu, 0, "about_app"},
  };
  for (const auto& e : entries) {
    tk_.call({e.menu, "entryconfigure", e.index, "-label", tr_menu(e.key)});
  }

  // The frustum labels are set even while on_mode_change has them hidden, so they reappear in the
  // right language.
  const struct {
    const std::string& widget;
    const char* key;
  } widgets[] = {
      {label_gores, "gores"},          {label_curve_type, "curve_type"},
      {invert_check, "invert_curve"},  {label_strength, "strength"},
      {label_bias, "bias"},            {label_frequency, "frequency"},
      {run_button, "run"},             {restore_button, "restore_loaded"},
      {f_top_label, "Top"},            {f_bottom_label, "Bottom"},
  };
  for (const auto& w : widgets) tk_.configure(w.widget, "-text", tr_label(w.key));
}

}  // namespace pelorin
