// Building menus entry by entry. Every entry that shows a label is recorded
// with its menu, its index and its text key in a TextKeys record, so that a
// change of language relabels it (text_keys.h).
//
// Each call is one Tk command with every argument its own Tcl value.
//
// Ownership: the menus are Tk's; the builder holds a reference to the record.
// REQUIRES: the record and the TkInterp outlive the builder; entries are
// added only to menus that this builder made, so their indices are known.
// Threads: the interpreter's thread only.
// Errors: TclError with Tk's message, e.g. for a path whose parent does not
// exist; the record then holds the entries made before the failure; a menu
// whose entry failed is not to be added to again. std::logic_error for an
// entry added to a menu that this builder did not make.
#pragma once

#include <initializer_list>
#include <map>
#include <string>

#include "platform/tk/tcl_obj.h"
#include "platform/tk/text_keys.h"
#include "platform/tk/tk_interp.h"

namespace pelorin {

class MenuBuilder {
 public:
  // Labels are `translate(key)`.
  MenuBuilder(TkInterp& tk, TextKeys::Translate translate, TextKeys& record);

  // `menu path`, as a menu bar takes it: Tk gives it its tear-off entry,
  // which keeps index 0.
  void menu_bar(const std::string& path);
  // A menu without a tear-off entry, for a menu bar's menus and their submenus.
  void menu(const std::string& path);

  // An entry that runs `command`, a Tcl list whose first element names the
  // command and whose others are its arguments.
  void add_command(const std::string& menu, const std::string& key, const TclObj& command);
  void add_separator(const std::string& menu);
  // An entry that opens `submenu`.
  void add_cascade(const std::string& menu, const std::string& key, const std::string& submenu);
  // An entry that sets `variable` to `value`, shows whether it holds it, and
  // then runs `command`.
  void add_radio_button(const std::string& menu, const std::string& key,
                        const std::string& variable, const std::string& value,
                        const std::string& command);

 private:
  // Counts the entry about to be added to `menu`; its index.
  int next_index(const std::string& menu);
  // `menu add type -label <text of key> options...`, recorded once Tk has made it.
  void add_labelled(const std::string& menu, const char* type, const std::string& key,
                    std::initializer_list<TclObj> options);

  TkInterp& tk_;
  TextKeys::Translate translate_;
  TextKeys& record_;
  std::map<std::string, int> entry_counts_;
};

}  // namespace pelorin
