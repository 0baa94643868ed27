#include "platform/tk/text_keys.h"

#include <utility>

#include "platform/tk/tk_widgets.h"

namespace pelorin {

void TextKeys::add_widget(std::string path, std::string key) {
  places_.push_back({std::move(path), kWidget, std::move(key)});
}

void TextKeys::add_menu_entry(std::string menu, int index, std::string key) {
  places_.push_back({std::move(menu), index, std::move(key)});
}

void TextKeys::relabel(TkInterp& tk, const Translate& translate) const {
  for (const Place& place : places_) {
    if (place.menu_index == kWidget) {
      set_text(tk, place.path, translate(place.key));
    } else {
      tk.call({place.path, "entryconfigure", place.menu_index, "-label", translate(place.key)});
    }
  }
}

}  // namespace pelorin
