// The widgets of a window and the options that change after they are made:
// each function issues one Tk command, with every argument its own Tcl value.
//
// Paths are Tk path names (".frame.gores_entry"); a variable is the name of a
// global Tcl variable (tk_variable.h); a command is the name of a Tcl command
// (TkInterp::create_command). The widgets belong to the interpreter and live
// until they, a parent of theirs or the interpreter are destroyed.
//
// Threads: the interpreter's thread only.
// Errors: TclError with Tk's message, e.g. for a path whose parent does not
// exist or a colour that Tk does not know.
#pragma once

#include <string>
#include <vector>

#include "platform/tk/tk_interp.h"

namespace pelorin {

// ttk::frame.
void make_frame(TkInterp& tk, const std::string& path);

// ttk::label showing `text`.
void make_label(TkInterp& tk, const std::string& path, const std::string& text);

// A classic Tk label, in a colour and font of its own.
struct Font {
  std::string family;
  int size;  // points
};
void make_colored_label(TkInterp& tk, const std::string& path, const std::string& text,
                        const std::string& color, const Font& font);

// A spin box's range, the step of its arrows, its width in characters and the
// printf format its arrows write the value in ("" for Tk's own).
struct SpinBox {
  double from;
  double to;
  double increment;
  int width;
  std::string format;
};
// ttk::spinbox editing `variable`.
void make_spin_box(TkInterp& tk, const std::string& path, const std::string& variable,
                   const SpinBox& spin);

// ttk::checkbutton labelled `text`, ticking `variable`.
void make_check_button(TkInterp& tk, const std::string& path, const std::string& text,
                       const std::string& variable);

// ttk::combobox editing `variable`, offering `values`, `width` characters wide.
void make_combo_box(TkInterp& tk, const std::string& path, const std::string& variable,
                    const std::vector<std::string>& values, int width);
// Runs `command` whenever a value is chosen from the combo box's list (not
// when one is typed).
void on_combo_box_selected(TkInterp& tk, const std::string& path, const std::string& command);

// ttk::button labelled `text`, running `command` when pressed.
void make_button(TkInterp& tk, const std::string& path, const std::string& text,
                 const std::string& command);

// A canvas of `width` x `height` pixels on `background`.
void make_canvas(TkInterp& tk, const std::string& path, const std::string& background,
                 int width, int height);
// Makes the canvas `width` x `height` pixels.
void resize_canvas(TkInterp& tk, const std::string& canvas, int width, int height);
// Removes every item from the canvas.
void clear_canvas(TkInterp& tk, const std::string& canvas);
// Shows the Tk image `image` with its top left corner at the canvas's.
void draw_image_at_origin(TkInterp& tk, const std::string& canvas, const std::string& image);

// The text that a label, check button or button shows.
void set_text(TkInterp& tk, const std::string& path, const std::string& text);
// Whether the widget takes input ("normal") or is greyed out ("disabled").
void set_enabled(TkInterp& tk, const std::string& path, bool enabled);
// The widget's background colour, as Tk names it.
std::string background(TkInterp& tk, const std::string& path);
void set_background(TkInterp& tk, const std::string& path, const std::string& color);

// Destroys the widget and everything inside it.
void destroy(TkInterp& tk, const std::string& path);

}  // namespace pelorin
