// The parameter row, the curve-mode row and the curve-mode rules.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "app_fixture.h"

namespace pelorin {
namespace {

using testing_support::AppTest;
using testing_support::grid_column;

using ControlsTest = AppTest;

// Chooses `mode` from the combo box's list, as a click would.
void choose_mode(GoreApp& a, const std::string& mode) {
  // On a ttk combobox "set" changes the value but sends no event, so the selection event that a
  // real click brings must be generated as a second step. Without it the row would stay as it was.
  a.tk().call({GoreApp::kModeComboPath, "set", mode});
  a.tk().call({"event", "generate", GoreApp::kModeComboPath, "<<ComboboxSelected>>"});
}

// Lists the grid columns in use in the parameter row, in ascending order. "grid slaves" names only
// widgets that are in the grid at the moment, so a hidden group drops out. Duplicates are kept:
// two widgets in one column would give that column twice and fail the comparison.
std::vector<std::string> visible_columns(GoreApp& a) {
  std::vector<std::string> shown;
  const TclObj slaves = a.tk().call_obj({"grid", "slaves", ".frame"});
  const int count = std::stoi(a.tk().call({"llength", slaves}));
  std::vector<int> columns;
  for (int i = 0; i < count; ++i) {
    columns.push_back(std::stoi(grid_column(a.tk(), a.tk().call({"lindex", slaves, i}))));
  }
  // Tk does not list the widgets by column. The sort runs on numbers, before they become text,
  // because as text "10" would come before "2".
  std::sort(columns.begin(), columns.end());
  for (int c : columns) shown.push_back(std::to_string(c));
  return shown;
}

// Both ends are included and each number is followed by a space, so ranges can be added together:
// columns(0, 2) + columns(5, 6) gives "0 1 2 5 6 ".
std::string columns(int from, int to) {
  std::string out;
  for (int c = from; c <= to; ++c) out += std::to_string(c) + " ";
  return out;
}

// Puts a space after each item, the last one too, to match the form that columns() gives.
std::string joined(const std::vector<std::string>& items) {
  std::string out;
  for (const std::string& item : items) out += item + " ";
  return out;
}

TEST_F(ControlsTest, ParameterRowHoldsItsWidgetsInTheirColumns) {
  // This mode puts the P1 and P2 controls in the grid, at columns 9 to 12. Under "cos" only
  // columns 0 to 8 are in use and they would have no column to report.
  dir.write("config.json", R"({"curve_mode": "tri_curve"})");
  GoreApp& a = make_app();
  TkInterp& tk = a.tk();
  struct Row {
    const std::string* widget;
    int column;
    const char* text;
  };
  const Row rows[] = {
      {&a.label_gores, 0, "ゴア数"},      {&a.gores_entry, 1, nullptr},
      {&a.label_strength, 2, "強さ"},     {&a.label_bias, 4, "偏り"},
      {&a.label_frequency, 6, "周波数"},  {&a.frequency_entry, 7, nullptr},
      {&a.invert_check, 8, "カーブを反転  "}, {&a.p1_label, 9, "P1"},
      {&a.p1_entry, 10, nullptr},          {&a.p2_label, 11, "P2"},
      {&a.p2_entry, 12, nullptr},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(*r.widget);
    EXPECT_EQ(grid_column(tk, *r.widget), std::to_string(r.column));
    // A null text marks the spinboxes, which have no -text option to ask for.
    if (r.text != nullptr) {
      EXPECT_EQ(tk.cget(*r.widget, "-text"), r.text);
    }
  }
  EXPECT_EQ(tk.call({"winfo", "class", a.invert_check}), "TCheckbutton");
  EXPECT_EQ(tk.cget(a.invert_check, "-variable"), a.invert_var.name());

  struct Spin {
    const std::string* widget;
    const char* from;
    const char* to;
    const char* increment;
    const char* format;
  };
  // The last two belong to groups that this mode hides. Their options can be read all the same,
  // since a widget taken out of the grid still exists.
  const Spin spins[] = {
      {&a.gores_entry, "1.0", "128.0", "1.0", ""},
      {&a.frequency_entry, "0.01", "10.0", "0.01", "%.2f"},
      {&a.p1_entry, "0.0", "1.0", "0.01", "%.2f"},
      {&a.slope_width_entry, "0.01", "1.0", "0.01", "%.2f"},
      {&a.f_top_entry, "0.0", "10.0", "0.01", "%.2f"},
  };
  for (const Spin& s : spins) {
    SCOPED_TRACE(*s.widget);
    EXPECT_EQ(tk.call({"winfo", "class", *s.widget}), "TSpinbox");
    EXPECT_EQ(tk.cget(*s.widget, "-from"), s.from);
    EXPECT_EQ(tk.cget(*s.widget, "-to"), s.to);
    EXPECT_EQ(tk.cget(*s.widget, "-increment"), s.increment);
    EXPECT_EQ(tk.cget(*s.widget, "-format"), s.format);
    EXPECT_EQ(tk.cget(*s.widget, "-width"), "5");
  }
  EXPECT_EQ(tk.cget(GoreApp::kModeComboPath, "-values"),
            "cos sin sharp bulge linear asym_abs exp tri_curve hex_curve frustum");
  // "normal" rather than "readonly" lets the user type into the box, so the mode can be any text
  // and not just one of the ten in the list.
  EXPECT_EQ(tk.cget(GoreApp::kModeComboPath, "-state"), "normal");
}

TEST_F(ControlsTest, SpinArrowsStepByTheirIncrementAndFormat) {
  GoreApp& a = make_app();
  TkInterp& tk = a.tk();
  // A ttk spinbox steps on these virtual events, so no mouse position is needed. From the default
  // 1.0, one step of 0.01 shown with "%.2f" gives "1.01".
  tk.call({"event", "generate", ".frame.strength_entry", "<<Increment>>"});
  EXPECT_EQ(a.strength_var.text(), "1.01");
  tk.call({"event", "generate", ".frame.bias_entry", "<<Decrement>>"});
  EXPECT_EQ(a.bias_var.text(), "-0.01");
  // The gores box has an empty -format and a whole increment, so 12 becomes "13" with no decimals.
  tk.call({"event", "generate", a.gores_entry, "<<Increment>>"});
  EXPECT_EQ(a.gores_var.text(), "13");
  // 128 is the upper end of the range. One more step must stay there and not wrap round to 1.
  a.gores_var.set(128);
  tk.call({"event", "generate", a.gores_entry, "<<Increment>>"});
  EXPECT_EQ(a.gores_var.get(), 128);
}

TEST_F(ControlsTest, EachModeShowsAndEnablesOnlyItsGroup) {
  GoreApp& a = make_app();
  TkInterp& tk = a.tk();
  // One mode, the exact columns it should leave in the grid, and the -state expected for each of
  // the three groups.
  struct Case {
    const char* mode;
    std::string columns;
    const char* bezier;
    const char* trapezoid;
    const char* frustum;
  };
  // The order matters, because one window goes through all the rows and each starts from the
  // layout the last one left. The list moves between groups, returns to modes without a group, and
  // repeats a mode to show that applying it twice changes nothing. "Frustum" with a capital is an
  // unknown mode, so it shows just columns 0 to 8.
  const Case cases[] = {
      {"cos", columns(0, 8), "disabled", "disabled", "disabled"},
      {"tri_curve", columns(0, 12), "normal", "disabled", "disabled"},
      {"hex_curve", columns(0, 8) + columns(13, 16), "disabled", "normal", "disabled"},
      {"frustum", columns(0, 8) + columns(17, 20), "disabled", "disabled", "normal"},
      {"exp", columns(0, 8), "disabled", "disabled", "disabled"},
      {"Frustum", columns(0, 8), "disabled", "disabled", "disabled"},
      {"frustum", columns(0, 8) + columns(17, 20), "disabled", "disabled", "normal"},
      {"frustum", columns(0, 8) + columns(17, 20), "disabled", "disabled", "normal"},
      {"tri_curve", columns(0, 12), "normal", "disabled", "disabled"},
      {"tri_curve", columns(0, 12), "normal", "disabled", "disabled"},
      {"hex_curve", columns(0, 8) + columns(13, 16), "disabled", "normal", "disabled"},
      {"hex_curve", columns(0, 8) + columns(13, 16), "disabled", "normal", "disabled"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    choose_mode(a, c.mode);
    EXPECT_EQ(joined(visible_columns(a)), c.columns);
    // The states are checked for hidden groups too, so a group that is out of the grid must also
    // be disabled.
    EXPECT_EQ(tk.cget(a.p1_entry, "-state"), c.bezier);
    EXPECT_EQ(tk.cget(a.p2_entry, "-state"), c.bezier);
    EXPECT_EQ(tk.cget(a.flat_center_entry, "-state"), c.trapezoid);
    EXPECT_EQ(tk.cget(a.slope_width_entry, "-state"), c.trapezoid);
    EXPECT_EQ(tk.cget(a.f_top_entry, "-state"), c.frustum);
    EXPECT_EQ(tk.cget(a.f_bottom_entry, "-state"), c.frustum);
  }
}

TEST_F(ControlsTest, TypingAModeRearrangesNothingUntilTheRulesRun) {
  GoreApp& a = make_app();
  // Used in place of choose_mode() because it sends no selection event. The mode variable follows
  // the box at once, while the columns wait for on_mode_change().
  a.tk().call({GoreApp::kModeComboPath, "set", "frustum"});
  EXPECT_EQ(a.mode_var.get(), "frustum");
  EXPECT_EQ(joined(visible_columns(a)), columns(0, 8));
  a.on_mode_change();
  EXPECT_EQ(joined(visible_columns(a)), columns(0, 8) + columns(17, 20));
}

TEST_F(ControlsTest, ModeRulesCorrectTheFourShapeValues) {
  GoreApp& a = make_app();
  struct Case {
    const char* p1;
    const char* p2;
    const char* flat_center;
    const char* slope_width;
    const char* want_p1;
    const char* want_p2;
    const char* want_flat_center;
    const char* want_slope_width;
  };
  // Each value is judged alone and a bad one falls back to its own default: 0.3, 0.7, 0.5 and 0.3
  // in this order. The first row holds limits that are still accepted. In the third, P1 at -0.01
  // and the slope width at 0.005 are replaced while 0.5 and 0.2 stay. Empty text, "abc" and "NaN"
  // count as bad.
  const Case cases[] = {
      {"0.0", "1.0", "1.0", "0.01", "0.0", "1.0", "1.0", "0.01"},
      {"1.01", "-0.01", "1.5", "0.0", "0.3", "0.7", "0.5", "0.3"},
      {"-0.01", "0.5", "0.2", "0.005", "0.3", "0.5", "0.2", "0.3"},
      {"", "0.25", "0.7", "abc", "0.3", "0.25", "0.5", "0.3"},
      {"abc", "NaN", "abc", "0.5", "0.3", "0.7", "0.5", "0.3"},
      {"5.0", "0.7", "-0.0", "1.0", "0.3", "0.7", "-0.0", "1.0"},
  };
  // "cos" shows none of these four controls and "hex_curve" shows just the last two, so the
  // corrections must not depend on which group is visible.
  for (const char* mode : {"cos", "hex_curve"}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(mode) + " " + c.p1 + " " + c.flat_center + " " + c.slope_width);
      a.mode_var.set(mode);
      // Storing a raw Tcl value lets the variable hold text that is no number, as when a user
      // types into the box.
      a.p1_var.set_value(TclObj(c.p1));
      a.p2_var.set_value(TclObj(c.p2));
      a.flat_center_var.set_value(TclObj(c.flat_center));
      a.slope_width_var.set_value(TclObj(c.slope_width));
      // 25.0 lies above the 10.0 at which the spinbox stops, so a range check on this value would
      // show up here.
      a.f_top_var.set_value(TclObj("25.0"));
      a.on_mode_change();
      // The text is compared, not the number, so an accepted value must keep its spelling: "-0.0"
      // would equal 0.0 as a number.
      EXPECT_EQ(a.p1_var.text(), c.want_p1);
      EXPECT_EQ(a.p2_var.text(), c.want_p2);
      EXPECT_EQ(a.flat_center_var.text(), c.want_flat_center);
      EXPECT_EQ(a.slope_width_var.text(), c.want_slope_width);
      EXPECT_EQ(a.f_top_var.text(), "25.0") << "the top width is never corrected";
    }
  }
}

TEST_F(ControlsTest, CurveModeRowKeepsItsPlacesWhenTheWindowGrows) {
  GoreApp& a = make_app();
  TkInterp& tk = a.tk();
  tk.call({"wm", "geometry", ".", "1400x480"});
  // Tk works out the new layout in its event loop, so the positions below are read after it has
  // run.
  settle();
  const int window = std::stoi(tk.call({"winfo", "width", "."}));
  const int restore_right = std::stoi(tk.call({"winfo", "x", a.restore_button})) +
                            std::stoi(tk.call({"winfo", "width", a.restore_button}));
  EXPECT_EQ(window, 1400);
  EXPECT_EQ(restore_right, window - 10);
  // The 10 added here and the 5 taken off below are the gaps beside the two widgets. The run
  // button should sit midway between the results: with 400 and 1280 its centre would be at 840.
  const int combo_right = std::stoi(tk.call({"winfo", "x", GoreApp::kModeComboPath})) +
                          std::stoi(tk.call({"winfo", "width", GoreApp::kModeComboPath})) + 10;
  const int restore_left = std::stoi(tk.call({"winfo", "x", a.restore_button})) - 5;
  const int run_centre = std::stoi(tk.call({"winfo", "x", a.run_button})) +
                         std::stoi(tk.call({"winfo", "width", a.run_button})) / 2;
  // Each halving drops a fraction, so the two sides may differ by one pixel.
  EXPECT_NEAR(run_centre, (combo_right + restore_left) / 2, 1);
  // Column 2 has the weight and so takes the extra width, while column 3 keeps its size.
  EXPECT_EQ(tk.call({"grid", "columnconfigure", ".button_frame", 2, "-weight"}), "1");
  EXPECT_EQ(tk.call({"grid", "columnconfigure", ".button_frame", 3, "-weight"}), "0");
  EXPECT_EQ(tk.cget(a.run_button, "-command"), "pelorin_run_conversion");
}

}  // namespace
}  // namespace pelorin
