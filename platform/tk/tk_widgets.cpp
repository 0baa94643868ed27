#include "platform/tk/tk_widgets.h"

namespace pelorin {

void make_frame(TkInterp& tk, const std::string& path) { tk.call({"ttk::frame", path}); }

void make_label(TkInterp& tk, const std::string& path, const std::string& text) {
  tk.call({"ttk::label", path, "-text", text});
}

void make_colored_label(TkInterp& tk, const std::string& path, const std::string& text,
                        const std::string& color, const Font& font) {
  tk.call({"label", path, "-text", text, "-fg", color, "-font",
           TclObj::list({font.family, font.size})});
}

void make_spin_box(TkInterp& tk, const std::string& path, const std::string& variable,
                   const SpinBox& spin) {
  std::vector<TclObj> words{"ttk::spinbox", path,           "-textvariable", variable,
                            "-from",        spin.from,      "-to",           spin.to,
                            "-increment",   spin.increment, "-width",        spin.width};
  if (!spin.format.empty()) add_option(words, "-format", spin.format);
  tk.call(words);
}

void make_check_button(TkInterp& tk, const std::string& path, const std::string& text,
                       const std::string& variable) {
  tk.call({"ttk::checkbutton", path, "-text", text, "-variable", variable});
}

void make_combo_box(TkInterp& tk, const std::string& path, const std::string& variable,
                    const std::vector<std::string>& values, int width) {
  const std::vector<TclObj> items(values.begin(), values.end());
  tk.call({"ttk::combobox", path, "-textvariable", variable, "-values", TclObj::list(items),
           "-width", width});
}

void on_combo_box_selected(TkInterp& tk, const std::string& path, const std::string& command) {
  tk.call({"bind", path, "<<ComboboxSelected>>", command});
}

void make_button(TkInterp& tk, const std::string& path, const std::string& text,
                 const std::string& command) {
  tk.call({"ttk::button", path, "-text", text, "-command", command});
}

void make_canvas(TkInterp& tk, const std::string& path, const std::string& background,
                 int width, int height) {
  tk.call({"canvas", path, "-bg", background, "-width", width, "-height", height});
}

void resize_canvas(TkInterp& tk, const std::string& canvas, int width, int height) {
  tk.call({canvas, "configure", "-width", width, "-height", height});
}

void clear_canvas(TkInterp& tk, const std::string& canvas) {
  tk.call({canvas, "delete", "all"});
}

void draw_image_at_origin(TkInterp& tk, const std::string& canvas, const std::string& image) {
  tk.call({canvas, "create", "image", 0, 0, "-anchor", "nw", "-image", image});
}

void set_text(TkInterp& tk, const std::string& path, const std::string& text) {
  tk.configure(path, "-text", text);
}

void set_enabled(TkInterp& tk, const std::string& path, bool enabled) {
  tk.configure(path, "-state", enabled ? "normal" : "disabled");
}

std::string background(TkInterp& tk, const std::string& path) { return tk.cget(path, "-bg"); }

void set_background(TkInterp& tk, const std::string& path, const std::string& color) {
  tk.configure(path, "-bg", color);
}

void destroy(TkInterp& tk, const std::string& path) { tk.call({"destroy", path}); }

}  // namespace pelorin
