// The window content below the menu bar: the parameter row, the curve-mode
// row, the preview canvas and the status label.
#include <string>
#include <vector>

#include "desktop/gore_app.h"
#include "desktop/parameter_controls.h"
#include "platform/tk/tk_layout.h"
#include "platform/tk/tk_widgets.h"

namespace pelorin {

namespace {

// Parents of the two control rows. A child's path is the parent's path plus "." and a name.
constexpr const char* kFrame = ".frame";
constexpr const char* kButtonFrame = ".button_frame";

const std::vector<std::string> kCurveModes = {"cos",    "sin",      "sharp", "bulge",
                                              "linear", "asym_abs", "exp",   "tri_curve",
                                              "hex_curve", "frustum"};

constexpr int kSpinBoxWidth = 5;

}  // namespace

void GoreApp::create_widgets() {
  // A widget showing the translated text of `key`, which a change of
  // language gives its new text.
  auto translated = [this](const std::string& path, const char* key) {
    widget_texts_.add_widget(path, key);
    return tr_label(key);
  };

  create_menu_bar();

  make_frame(tk_, kFrame);
  pack(tk_, kFrame, {.pady = 10});
  for (Control id : kFrameOrder) {
    const ParameterControl& row = control(id);
    const FrameColumns columns = frame_columns(id);
    const std::string entry = std::string(kFrame) + "." + row.entry.name;
    if (row.entry.attribute != nullptr) this->*row.entry.attribute = entry;
    if (row.widget == ControlWidget::kCheckButton) {
      create_control_variable(*this, id);
      // Two spaces keep the box apart from the next label; a change of
      // language leaves them out.
      make_check_button(tk_, entry, translated(entry, row.label_key) + "  ", row.variable_name);
    } else {
      const std::string label = std::string(kFrame) + "." + row.label.name;
      this->*row.label.attribute = label;
      make_label(tk_, label,
                 row.label_key != nullptr ? translated(label, row.label_key) : row.label_text);
      grid(tk_, label, {.column = columns.label});
      create_control_variable(*this, id);
      make_spin_box(tk_, entry, row.variable_name,
                    {row.range.from, row.range.to, row.range.increment, kSpinBoxWidth,
                     row.range.format});
    }
    grid(tk_, entry, {.column = columns.entry});
  }

  make_frame(tk_, kButtonFrame);
  pack(tk_, kButtonFrame, {.fill = "x"});

  label_curve_type = std::string(kButtonFrame) + ".label_curve_type";
  make_label(tk_, label_curve_type, translated(label_curve_type, "curve_type"));
  grid(tk_, label_curve_type, {.column = 0, .padx = Padding{10, 2}, .sticky = "w"});

  make_combo_box(tk_, kModeComboPath, mode_var.name(), kCurveModes, 10);
  grid(tk_, kModeComboPath, {.column = 1, .padx = Padding{0, 10}, .sticky = "w"});

  bind_command("pelorin_run_conversion", [this](const TkInterp::Arguments&) { run_conversion(); });
  run_button = std::string(kButtonFrame) + ".run_button";
  make_button(tk_, run_button, translated(run_button, "run"), "pelorin_run_conversion");
  grid(tk_, run_button, {.column = 2, .ipadx = 80});

  bind_command("pelorin_restore_loaded_parameters",
               [this](const TkInterp::Arguments&) { restore_loaded_parameters(); });
  restore_button = std::string(kButtonFrame) + ".restore_button";
  make_button(tk_, restore_button, translated(restore_button, "restore_loaded"),
              "pelorin_restore_loaded_parameters");
  grid(tk_, restore_button, {.column = 3, .padx = Padding{5, 10}, .sticky = "e"});

  bind_command("pelorin_on_mode_change",
               [this](const TkInterp::Arguments& event) { on_mode_change(&event); });
  on_combo_box_selected(tk_, kModeComboPath, "pelorin_on_mode_change");
  const int weights[] = {0, 0, 1, 0};
  for (int column = 0; column < 4; ++column) {
    set_grid_column_weight(tk_, kButtonFrame, column, weights[column]);
  }

  canvas = ".canvas";
  make_canvas(tk_, canvas, "white", 1, 1);
  pack(tk_, canvas, {.pady = 10});

  update_bg_color();

  save_message_label = ".save_message_label";
  make_colored_label(tk_, save_message_label, "", "red", {"Arial", 10});
  pack(tk_, save_message_label);

  set_from_json(mode_var, initial_mode);
  on_mode_change();
}

}  // namespace pelorin
