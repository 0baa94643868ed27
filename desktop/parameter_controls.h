// The twelve parameter controls of the main window, described once.
//
// A row says what a control is called in parameter files, "config.json" and
// DEFAULTS; which variable and start-up value of the window hold it and which
// value of the engine it gives; its widget, spin-box range and label; and the
// group of controls that one curve mode shows. Adding a parameter is adding a
// row (and its default and its engine value).
//
// The handlers walk the rows in orders of their own, named below. An order is
// part of the window's behaviour: the first control that cannot be read or
// set is the one reported, and the controls before it keep what they got.
//
// The curve mode's combo box and its label sit in the button row, which
// create_widgets lays out itself; the curve mode's row names neither.
//
// Threads: the GUI thread, for everything that takes a GoreApp.
// Errors: reading a control throws TclError with Tcl's message for a text
// that is not of its kind; setting one throws what GoreApp::set_from_json
// throws. The table itself never throws.
#pragma once

#include <span>
#include <string>
#include <variant>

#include <nlohmann/json.hpp>

#include "desktop/conversion_values.h"
#include "platform/tk/tk_variable.h"

namespace pelorin {

class GoreApp;

// The rows of the table, in its order, which is a parameter file's.
enum class Control {
  kGores,
  kCurveMode,
  kInvert,
  kStrength,
  kBias,
  kFrequency,
  kBezierP1,
  kBezierP2,
  kFlatCenter,
  kSlopeWidth,
  kFTop,
  kFBottom,
};

// A control's variable in the window, and the value that it gives the engine
// in a ConversionValues record (or in its warp values).
template <typename Variable, typename Value, typename Record>
struct Binding {
  Variable GoreApp::* variable;
  Value Record::* value;
};
using ControlBinding = std::variant<Binding<IntVar, ExactInteger, ConversionValues>,
                                    Binding<StringVar, std::string, WarpValues>,
                                    Binding<BoolVar, bool, WarpValues>,
                                    Binding<DoubleVar, double, WarpValues>>;

enum class ControlWidget { kSpinBox, kCheckButton, kComboBox };

// The controls that one curve mode shows and enables; kNone are always shown.
enum class ControlGroup { kNone, kBezier, kTrapezoid, kFrustum };

// A widget of a control in the parameter row: the window's attribute that
// holds its Tk path (nullptr for none), and the last element of that path.
struct WidgetName {
  std::string GoreApp::* attribute = nullptr;
  const char* name = "";
};

// A spin box's range (both ends included), the step of its arrows and the
// format its arrows write ("" for Tk's own).
struct ControlRange {
  double from = 0;
  double to = 0;
  double increment = 0;
  const char* format = "";
};

// One control. A field that does not apply to its widget keeps its default.
struct ParameterControl {
  Control id;
  const char* key;
  ControlBinding binding;
  const char* variable_name;  // the Tcl variable's
  nlohmann::ordered_json GoreApp::* start_value;
  ControlWidget widget;
  ControlRange range = {};           // spin boxes
  const char* label_key = nullptr;   // of a translated label, or of the check button's text
  const char* label_text = nullptr;  // a label that is the same in every language
  WidgetName label = {};             // spin boxes
  WidgetName entry = {};             // the spin box or check button
  ControlGroup group = ControlGroup::kNone;
};

const ParameterControl& control(Control id);

// The parameter file's members, in order. Writing and reading a parameter
// file follow it, and so does the preview's reading.
inline constexpr Control kParameterFileOrder[] = {
    Control::kGores,       Control::kCurveMode,   Control::kInvert,      Control::kStrength,
    Control::kBias,        Control::kFrequency,   Control::kBezierP1,    Control::kBezierP2,
    Control::kFlatCenter,  Control::kSlopeWidth,  Control::kFTop,        Control::kFBottom,
};
inline constexpr std::span<const Control> kPreviewReadOrder = kParameterFileOrder;
// The engine's argument order.
inline constexpr Control kSaveImageReadOrder[] = {
    Control::kGores,       Control::kCurveMode,   Control::kStrength,    Control::kBias,
    Control::kBezierP1,    Control::kBezierP2,    Control::kFlatCenter,  Control::kSlopeWidth,
    Control::kInvert,      Control::kFrequency,   Control::kFTop,        Control::kFBottom,
};
inline constexpr Control kResetOrder[] = {
    Control::kGores,       Control::kInvert,      Control::kStrength,    Control::kBias,
    Control::kFrequency,   Control::kBezierP1,    Control::kBezierP2,    Control::kFlatCenter,
    Control::kSlopeWidth,  Control::kFTop,        Control::kFBottom,     Control::kCurveMode,
};
inline constexpr Control kRestoreOrder[] = {
    Control::kGores,       Control::kStrength,    Control::kBias,        Control::kFrequency,
    Control::kBezierP1,    Control::kBezierP2,    Control::kFlatCenter,  Control::kSlopeWidth,
    Control::kFTop,        Control::kFBottom,     Control::kCurveMode,   Control::kInvert,
};
// The parameter row, left to right: the curve mode sits in the button row.
inline constexpr Control kFrameOrder[] = {
    Control::kGores,       Control::kStrength,    Control::kBias,        Control::kFrequency,
    Control::kInvert,      Control::kBezierP1,    Control::kBezierP2,    Control::kFlatCenter,
    Control::kSlopeWidth,  Control::kFTop,        Control::kFBottom,
};

// The grid columns of a control's label and entry in the parameter row, as
// kFrameOrder lays them out; a check button is its own label (both the same).
struct FrameColumns {
  int label;
  int entry;
};
FrameColumns frame_columns(Control id);

// The curve mode that shows and enables `group`; "" for kNone.
const char* group_mode(ControlGroup group);

// Creates the control's Tcl variable holding its start-up value. A boolean
// with a null start-up value stays false here; the reset that follows
// construction refuses it.
void create_control_variable(GoreApp& app, Control id);

// Sets the control to `value` (GoreApp::set_from_json).
void set_control(GoreApp& app, Control id, const nlohmann::ordered_json& value);

// Sets each control of `order` to the member of `record` under its key, or
// to its DEFAULTS value when the record has none (or is no object).
void set_controls_from(GoreApp& app, std::span<const Control> order,
                       const nlohmann::ordered_json& record);

// What the control holds, as a parameter file writes it.
nlohmann::ordered_json control_json(const GoreApp& app, Control id);

// Reads the controls of `order` into a record for the engine; the others
// keep the record's defaults. The rendering setting is not read.
ConversionValues read_controls(const GoreApp& app, std::span<const Control> order);

// A rule that the preview checks before it runs: every control of the rule
// within its range, where `only_in` is kNone or the chosen mode shows it.
// A broken rule is told with the message of `message_key`, or with
// `fixed_message` where the text is the same in every language.
struct RangeRule {
  std::span<const Control> controls;
  ControlGroup only_in;
  const char* message_key;
  const char* fixed_message;
};
// The first of the preview's rules, in their order, that `values` break;
// nullptr when they keep them all.
const RangeRule* first_broken_rule(const ConversionValues& values);

// Brings the shape values that the curve-mode rules watch back to their
// defaults where they are out of range or cannot be read.
void correct_shape_values(GoreApp& app);

}  // namespace pelorin
