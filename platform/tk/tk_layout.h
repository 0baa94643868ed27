// Placing widgets in their parent: Tk's grid and pack geometry managers, each
// call one Tk command with every argument its own Tcl value.
//
// Threads: the interpreter's thread only.
// Errors: TclError with Tk's message, e.g. for a path that names no widget.
#pragma once

#include <optional>
#include <string>

#include "platform/tk/tk_interp.h"

namespace pelorin {

// Space in pixels before and after a widget along one axis.
struct Padding {
  int before;
  int after;
};

// A widget's cell in a grid, with the space around it and the sides of the
// cell it sticks to ("w", "e", "nsew"; "" keeps it centred).
struct GridCell {
  int row = 0;
  int column = 0;
  std::optional<Padding> padx = std::nullopt;  // outside the widget
  std::optional<int> ipadx = std::nullopt;     // inside it, on each side
  std::string sticky = "";
};
// Puts the widget into `cell` of its parent's grid.
void grid(TkInterp& tk, const std::string& path, const GridCell& cell);
// Takes the widget out of its grid, which remembers its cell and options.
void grid_remove(TkInterp& tk, const std::string& path);
// Puts a widget that grid_remove took out back as it was; a widget in the
// grid stays where it is.
void grid_restore(TkInterp& tk, const std::string& path);
// How much of the grid's spare width `column` of `parent` takes (0: none).
void set_grid_column_weight(TkInterp& tk, const std::string& parent, int column, int weight);

// Where pack puts a widget: the space above and below it, and the direction
// it fills ("x", "y", "both"; "" for none).
struct PackPlace {
  std::optional<int> pady = std::nullopt;
  std::string fill = "";
};
// Packs the widget below those packed before it in its parent.
void pack(TkInterp& tk, const std::string& path, const PackPlace& place = {});

}  // namespace pelorin
