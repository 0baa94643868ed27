// Switching the interface language while the program runs.
#include <string>

#include "desktop/config_file.h"
#include "desktop/gore_app.h"
#include "platform/tk/tk_window.h"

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
  if (!input_image) set_window_title(tk_, tr_menu("app_title"));
  menu_texts_.relabel(tk_, [this](const std::string& key) { return tr_menu(key); });
  widget_texts_.relabel(tk_, [this](const std::string& key) { return tr_label(key); });
}

}  // namespace pelorin
