#include "platform/tk/tk_window.h"

namespace pelorin {

void set_window_title(TkInterp& tk, const std::string& title) {
  tk.call({"wm", "title", ".", title});
}

void set_window_size(TkInterp& tk, int width, int height) {
  tk.call({"wm", "geometry", ".", std::to_string(width) + "x" + std::to_string(height)});
}

void set_menu_bar(TkInterp& tk, const std::string& menu) { tk.configure(".", "-menu", menu); }

void on_window_close(TkInterp& tk, const std::string& command) {
  tk.call({"wm", "protocol", ".", "WM_DELETE_WINDOW", command});
}

}  // namespace pelorin
