#include "platform/tk/tk_layout.h"

#include <vector>

namespace pelorin {

void grid(TkInterp& tk, const std::string& path, const GridCell& cell) {
  std::vector<TclObj> words{"grid", path, "-row", cell.row, "-column", cell.column};
  if (cell.padx) add_option(words, "-padx", TclObj::list({cell.padx->before, cell.padx->after}));
  if (cell.ipadx) add_option(words, "-ipadx", *cell.ipadx);
  if (!cell.sticky.empty()) add_option(words, "-sticky", cell.sticky);
  tk.call(words);
}

void grid_remove(TkInterp& tk, const std::string& path) { tk.call({"grid", "remove", path}); }

void grid_restore(TkInterp& tk, const std::string& path) { tk.call({"grid", path}); }

void set_grid_column_weight(TkInterp& tk, const std::string& parent, int column, int weight) {
  tk.call({"grid", "columnconfigure", parent, column, "-weight", weight});
}

void pack(TkInterp& tk, const std::string& path, const PackPlace& place) {
  std::vector<TclObj> words{"pack", path};
  if (place.pady) add_option(words, "-pady", *place.pady);
  if (!place.fill.empty()) add_option(words, "-fill", place.fill);
  tk.call(words);
}

}  // namespace pelorin
