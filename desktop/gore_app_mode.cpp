// The curve-mode rules: only the control group of the chosen mode is shown
// and enabled, and the four shape values are brought back into range.
#include <string>
#include <vector>

#include "desktop/gore_app.h"

namespace pelorin {

namespace {

bool in_range(double value, double low, double high) { return low <= value && value <= high; }

}  // namespace

void GoreApp::on_mode_change(const TkInterp::Arguments* /*event*/) {
  const std::string mode = mode_var.get();
  const char* bezier_state = mode == "tri_curve" ? "normal" : "disabled";
  const char* trapezoid_state = mode == "hex_curve" ? "normal" : "disabled";
  const char* frustum_state = mode == "frustum" ? "normal" : "disabled";

  tk_.configure(p1_entry, "-state", bezier_state);
  tk_.configure(p2_entry, "-state", bezier_state);
  tk_.configure(flat_center_entry, "-state", trapezoid_state);
  tk_.configure(slope_width_entry, "-state", trapezoid_state);
  tk_.configure(f_top_entry, "-state", frustum_state);
  tk_.configure(f_bottom_entry, "-state", frustum_state);

  // A grid call without options puts a widget back into the cell it had
  // before grid remove, so the groups reappear where they were built.
  auto show_or_hide = [this](bool show, const std::vector<std::string>& widgets) {
    for (const std::string& widget : widgets) {
      if (show) {
        tk_.call({"grid", widget});
      } else {
        tk_.call({"grid", "remove", widget});
      }
    }
  };
  show_or_hide(mode == "tri_curve", {p1_label, p2_label, p1_entry, p2_entry});
  show_or_hide(mode == "hex_curve",
               {flat_center_label, slope_width_label, flat_center_entry, slope_width_entry});
  if (mode == "frustum") {
    const std::pair<const std::string*, int> cells[] = {
        {&f_top_label, 17}, {&f_top_entry, 18}, {&f_bottom_label, 19}, {&f_bottom_entry, 20}};
    for (const auto& [widget, column] : cells) {
      tk_.call({"grid", *widget, "-row", 0, "-column", column});
    }
  } else {
    show_or_hide(false, {f_top_label, f_top_entry, f_bottom_label, f_bottom_entry});
  }

  // Each correction falls back to the default on any failure, above all a
  // control whose text is not a number.
  try {
    if (!in_range(p1_var.get(), 0.0, 1.0)) p1_var.set(0.3);
  } catch (...) {
    p1_var.set(0.3);
  }
  try {
    if (!in_range(p2_var.get(), 0.0, 1.0)) p2_var.set(0.7);
  } catch (...) {
    p2_var.set(0.7);
  }
  try {
    if (!in_range(flat_center_var.get(), 0.0, 1.0)) flat_center_var.set(0.5);
    if (!in_range(slope_width_var.get(), 0.01, 1.0)) slope_width_var.set(0.3);
  } catch (...) {
    flat_center_var.set(0.5);
    slope_width_var.set(0.3);
  }
}

}  // namespace pelorin
