// The window content below the menu bar: the parameter row, the curve-mode
// row, the preview canvas and the status label.
#include <string>
#include <vector>

#include "desktop/gore_app.h"

namespace pelorin {

namespace {

// Parents of the two control rows. A child's path is the parent's path plus "." and a name.
constexpr const char* kFrame = ".frame";
constexpr const char* kButtonFrame = ".button_frame";

const std::vector<std::string> kCurveModes = {"cos",    "sin",      "sharp", "bulge",
                                              "linear", "asym_abs", "exp",   "tri_curve",
                                              "hex_curve", "frustum"};

// A spin box's range, step and display format ("" for none).
struct SpinRange {
  double from, to, increment;
  const char* format;
};

}  // namespace

// Builds the window from top to bottom, because pack stacks widgets in the order of the calls.
// Each variable made here exists before the widget that names it, and the mode is applied at the
// very end, once all controls, the canvas and the status label are in place.
void GoreApp::create_widgets() {
  TkInterp& tk = tk_;
  // The whole row is grid row 0, so each widget needs a column number of its own.
  auto grid_at = [&tk](const std::string& path, int column) {
    tk.call({"grid", path, "-row", 0, "-column", column});
  };
  // Leaves the new widget's path in `attribute`, for example ".frame.label_bias". Tk refuses a
  // second widget at the same path, so `name` must be unique within the frame.
  auto label = [&](std::string& attribute, const std::string& name, const std::string& text,
                   int column) {
    attribute = std::string(kFrame) + "." + name;
    tk.call({"ttk::label", attribute, "-text", text});
    grid_at(attribute, column);
  };
  // Box and program share the value through the Tcl variable named by `variable`. The range limits
  // the arrows, not typed text, so code that reads the variable must expect values outside it or
  // text that is no number.
  auto spinbox = [&](const std::string& path, const std::string& variable, SpinRange range,
                     int column) {
    std::vector<TclObj> words{"ttk::spinbox", path,     "-textvariable", variable,
                              "-from",        range.from, "-to",         range.to,
                              "-increment",   range.increment, "-width", 5};
    // The gore count passes no format: with "%.2f" the arrows would write 12.00 into a variable
    // that is read as an integer.
    if (*range.format != '\0') {
      words.emplace_back("-format");
      words.emplace_back(range.format);
    }
    tk.call(words);
    grid_at(path, column);
  };
  // The start value goes in through set_from_json and not the constructor, so it meets the same
  // conversion and refusals as in a reset or restore.
  auto double_var = [&](DoubleVar& var, const std::string& name, const Json& value) {
    var = DoubleVar(tk, name, TclObj());
    set_from_json(var, value);
  };
  // Shared by P1, P2 and the flat center. The slope width has its own range because its arrows
  // must stop at 0.01, not at 0.
  const SpinRange unit{0.0, 1.0, 0.01, "%.2f"};
  const SpinRange widths{0.0, 10.0, 0.01, "%.2f"};

  create_menu_bar();

  tk.call({"ttk::frame", kFrame});
  // Frames are packed into the window while their children are gridded. The two managers must not
  // be mixed among the children of one parent.
  tk.call({"pack", kFrame, "-pady", 10});

  label(label_gores, "label_gores", tr_label("gores"), 0);
  gores_var = IntVar(tk, "gores_var", TclObj());
  set_from_json(gores_var, initial_gores);
  gores_entry = std::string(kFrame) + ".gores_entry";
  spinbox(gores_entry, gores_var.name(), {1, 128, 1, ""}, 1);

  label(label_strength, "label_strength", tr_label("strength"), 2);
  double_var(strength_var, "strength_var", initial_strength);
  spinbox(std::string(kFrame) + ".strength_entry", strength_var.name(),
          {0.01, 10.0, 0.01, "%.2f"}, 3);

  label(label_bias, "label_bias", tr_label("bias"), 4);
  double_var(bias_var, "bias_var", initial_bias);
  spinbox(std::string(kFrame) + ".bias_entry", bias_var.name(), {-1.0, 1.0, 0.01, "%.2f"}, 5);

  label(label_frequency, "label_frequency", tr_label("frequency"), 6);
  double_var(frequency_var, "frequency_var", initial_frequency);
  frequency_entry = std::string(kFrame) + ".frequency_entry";
  spinbox(frequency_entry, frequency_var.name(), {0.01, 10.0, 0.01, "%.2f"}, 7);

  // A null start value leaves the box unticked here; the reset that follows
  // construction refuses it. Every other refused value fails right here.
  invert_var = BoolVar(tk, "invert_var");
  if (!initial_invert.is_null()) set_from_json(invert_var, initial_invert);
  invert_check = std::string(kFrame) + ".invert_check";
  tk.call({"ttk::checkbutton", invert_check, "-text", tr_label("invert_curve") + "  ",
           "-variable", invert_var.name()});
  grid_at(invert_check, 8);

  // The labels from P1 to Slope Width are fixed text, not tr_label() lookups.
  label(p1_label, "p1_label", "P1", 9);
  double_var(p1_var, "p1_var", initial_p1);
  p1_entry = std::string(kFrame) + ".p1_entry";
  spinbox(p1_entry, p1_var.name(), unit, 10);
  label(p2_label, "p2_label", "P2", 11);
  double_var(p2_var, "p2_var", initial_p2);
  p2_entry = std::string(kFrame) + ".p2_entry";
  spinbox(p2_entry, p2_var.name(), unit, 12);

  label(flat_center_label, "flat_center_label", "Flat Center", 13);
  double_var(flat_center_var, "flat_center_var", initial_flat_center);
  flat_center_entry = std::string(kFrame) + ".flat_center_entry";
  spinbox(flat_center_entry, flat_center_var.name(), unit, 14);
  label(slope_width_label, "slope_width_label", "Slope Width", 15);
  double_var(slope_width_var, "slope_width_var", initial_slope_width);
  slope_width_entry = std::string(kFrame) + ".slope_width_entry";
  spinbox(slope_width_entry, slope_width_var.name(), {0.01, 1.0, 0.01, "%.2f"}, 16);

  label(f_top_label, "f_top_label", tr_label("Top"), 17);
  double_var(f_top_var, "f_top_var", initial_f_top);
  f_top_entry = std::string(kFrame) + ".f_top_entry";
  spinbox(f_top_entry, f_top_var.name(), widths, 18);
  label(f_bottom_label, "f_bottom_label", tr_label("Bottom"), 19);
  double_var(f_bottom_var, "f_bottom_var", initial_f_bottom);
  f_bottom_entry = std::string(kFrame) + ".f_bottom_entry";
  spinbox(f_bottom_entry, f_bottom_var.name(), widths, 20);

  tk.call({"ttk::frame", kButtonFrame});
  tk.call({"pack", kButtonFrame, "-fill", "x"});

  // Built by hand because the label helper above places its widgets in the parameter frame.
  label_curve_type = std::string(kButtonFrame) + ".label_curve_type";
  tk.call({"ttk::label", label_curve_type, "-text", tr_label("curve_type")});
  tk.call({"grid", label_curve_type, "-row", 0, "-column", 0, "-padx", TclObj::list({10, 2}),
           "-sticky", "w"});

  std::vector<TclObj> modes(kCurveModes.begin(), kCurveModes.end());
  // mode_var is named here but not created in this method, so it must exist before the call.
  // kModeComboPath must name a child of the button frame, since grid places a widget in its parent
  // by default.
  tk.call({"ttk::combobox", kModeComboPath, "-textvariable", mode_var.name(), "-values",
           TclObj::list(modes), "-width", 10});
  tk.call({"grid", kModeComboPath, "-row", 0, "-column", 1, "-padx", TclObj::list({0, 10}),
           "-sticky", "w"});

  // This command and the two below capture `this`, so the app object must stay at its address for
  // as long as Tk can call them.
  bind_command("pelorin_run_conversion", [this](const TkInterp::Arguments&) { run_conversion(); });
  run_button = std::string(kButtonFrame) + ".run_button";
  tk.call({"ttk::button", run_button, "-text", tr_label("run"), "-command",
           "pelorin_run_conversion"});
  // The inner padding applies to each side, so the button grows by 160 pixels in all.
  tk.call({"grid", run_button, "-row", 0, "-column", 2, "-ipadx", 80});

  bind_command("pelorin_restore_loaded_parameters",
               [this](const TkInterp::Arguments&) { restore_loaded_parameters(); });
  restore_button = std::string(kButtonFrame) + ".restore_button";
  tk.call({"ttk::button", restore_button, "-text", tr_label("restore_loaded"), "-command",
           "pelorin_restore_loaded_parameters"});
  tk.call({"grid", restore_button, "-row", 0, "-column", 3, "-padx", TclObj::list({5, 10}),
           "-sticky", "e"});

  // A pick by the user hands over the event arguments, while the direct calls to on_mode_change()
  // pass nothing.
  bind_command("pelorin_on_mode_change",
               [this](const TkInterp::Arguments& event) { on_mode_change(&event); });
  // Tk raises this event when the user picks an entry, not when the variable is written. Code that
  // sets mode_var therefore calls on_mode_change() itself.
  tk.call({"bind", kModeComboPath, "<<ComboboxSelected>>", "pelorin_on_mode_change"});
  // Column 2, which holds the run button, takes all the spare width and so pushes the restore
  // button to the right edge.
  const int weights[] = {0, 0, 1, 0};
  for (int column = 0; column < 4; ++column) {
    tk.call({"grid", "columnconfigure", kButtonFrame, column, "-weight", weights[column]});
  }

  canvas = ".canvas";
  tk.call({"canvas", canvas, "-bg", "white", "-width", 1, "-height", 1});
  tk.call({"pack", canvas, "-pady", 10});

  update_bg_color();

  // save_output_image() shows its progress text here and clears it again on both success and
  // failure.
  save_message_label = ".save_message_label";
  tk.call({"label", save_message_label, "-text", "", "-fg", "red", "-font",
           TclObj::list({"Arial", 10})});
  tk.call({"pack", save_message_label});

  set_from_json(mode_var, initial_mode);
  on_mode_change();
}

}  // namespace pelorin
