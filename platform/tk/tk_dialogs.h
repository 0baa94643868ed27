// Tk's message boxes and file dialogs, called as the plain Tk commands
// tk_messageBox, tk_getOpenFile and tk_getSaveFile, so that a test can put
// Tcl procedures of those names in their place and script the answers.
//
// Threads: the interpreter's thread only. Each call is modal and returns
// when the user has answered.
// Errors: TclError from Tk.
#pragma once

#include <string>
#include <vector>

#include "platform/tk/tk_interp.h"

namespace pelorin {

enum class MessageIcon { kError, kInfo, kQuestion, kWarning };

// Shows a box with one OK button.
void show_message(TkInterp& tk, MessageIcon icon, const std::string& title,
                  const std::string& message);
// Shows a question box with yes and no; true for yes.
bool ask_yes_no(TkInterp& tk, const std::string& title, const std::string& message);

// A line of a dialog's file-type list: the label and its patterns ("*.png").
struct FileType {
  std::string label;
  std::vector<std::string> patterns;
};

// The chosen path, or the empty text when the user cancelled. An empty
// default extension is not passed to Tk.
std::string ask_open_file(TkInterp& tk, const std::vector<FileType>& types,
                          const std::string& default_extension = "");
std::string ask_save_file(TkInterp& tk, const std::vector<FileType>& types,
                          const std::string& default_extension = "");

}  // namespace pelorin
