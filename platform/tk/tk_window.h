// The root window "." of an interpreter: its title, its size, its menu bar
// and what closing it runs. Each call is one Tk command with every argument
// its own Tcl value.
//
// Threads: the interpreter's thread only.
// Errors: TclError with Tk's message, e.g. for a menu path that names no menu.
#pragma once

#include <string>

#include "platform/tk/tk_interp.h"

namespace pelorin {

void set_window_title(TkInterp& tk, const std::string& title);

// Asks for a root window `width` x `height` pixels large; the window manager
// applies it when the window is next laid out.
void set_window_size(TkInterp& tk, int width, int height);

// Shows the menu `menu` as the root window's menu bar.
void set_menu_bar(TkInterp& tk, const std::string& menu);

// Runs `command` instead of closing when the user closes the root window.
void on_window_close(TkInterp& tk, const std::string& command);

}  // namespace pelorin
