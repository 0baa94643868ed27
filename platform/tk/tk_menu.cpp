#include "platform/tk/tk_menu.h"

#include <stdexcept>
#include <utility>
#include <vector>

namespace pelorin {

MenuBuilder::MenuBuilder(TkInterp& tk, TextKeys::Translate translate, TextKeys& record)
    : tk_(tk), translate_(std::move(translate)), record_(record) {}

void MenuBuilder::menu_bar(const std::string& path) {
  tk_.call({"menu", path});
  entry_counts_[path] = 1;
}

void MenuBuilder::menu(const std::string& path) {
  tk_.call({"menu", path, "-tearoff", 0});
  entry_counts_[path] = 0;
}

int MenuBuilder::next_index(const std::string& menu) {
  const auto count = entry_counts_.find(menu);
  if (count == entry_counts_.end()) {
    throw std::logic_error("the menu " + menu + " was not made by this menu builder");
  }
  return count->second++;
}

void MenuBuilder::add_labelled(const std::string& menu, const char* type, const std::string& key,
                               std::initializer_list<TclObj> options) {
  const int index = next_index(menu);
  std::vector<TclObj> words{menu, "add", type, "-label", translate_(key)};
  words.insert(words.end(), options);
  tk_.call(words);
  record_.add_menu_entry(menu, index, key);
}

void MenuBuilder::add_command(const std::string& menu, const std::string& key,
                              const TclObj& command) {
  add_labelled(menu, "command", key, {"-command", command});
}

void MenuBuilder::add_separator(const std::string& menu) {
  next_index(menu);
  tk_.call({menu, "add", "separator"});
}

void MenuBuilder::add_cascade(const std::string& menu, const std::string& key,
                              const std::string& submenu) {
  add_labelled(menu, "cascade", key, {"-menu", submenu});
}

void MenuBuilder::add_radio_button(const std::string& menu, const std::string& key,
                                   const std::string& variable, const std::string& value,
                                   const std::string& command) {
  add_labelled(menu, "radiobutton", key,
               {"-variable", variable, "-value", value, "-command", command});
}

}  // namespace pelorin
