// The places of a window that show a translated text, each with the key the
// text was translated from: a widget's -text or a menu entry's -label. They
// are recorded as the window is built, so that a change of language can give
// each place its new text without anyone counting widgets or entries by hand.
//
// Ownership: holds copies of the paths and keys; the widgets are Tk's.
// Threads: the interpreter's thread only (relabel).
// Errors: relabel throws TclError with Tk's message for a place whose widget
// or menu no longer exists; the places before it have their new text.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/tk/tk_interp.h"

namespace pelorin {

class TextKeys {
 public:
  // The text of a key in the language now chosen.
  using Translate = std::function<std::string(const std::string& key)>;

  void add_widget(std::string path, std::string key);
  void add_menu_entry(std::string menu, int index, std::string key);
  void clear() { places_.clear(); }

  // Gives every place `translate(key)`, in the order the places were added.
  void relabel(TkInterp& tk, const Translate& translate) const;

 private:
  struct Place {
    std::string path;
    int menu_index;  // kWidget for a widget's -text
    std::string key;
  };
  static constexpr int kWidget = -1;
  std::vector<Place> places_;
};

}  // namespace pelorin
