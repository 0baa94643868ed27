#include "desktop/parameter_controls.h"

#include <cstddef>
#include <optional>
#include <stdexcept>
#include <type_traits>

#include "desktop/config_file.h"
#include "desktop/gore_app.h"
#include "desktop/json_dialect.h"

namespace pelorin {

namespace {

using Json = nlohmann::ordered_json;

template <typename Variable, typename Value, typename Record>
constexpr ControlBinding bind(Variable GoreApp::* variable, Value Record::* value) {
  return Binding<Variable, Value, Record>{variable, value};
}

constexpr ControlRange kUnit{0.0, 1.0, 0.01, "%.2f"};
constexpr ControlRange kWidths{0.0, 10.0, 0.01, "%.2f"};

constexpr ParameterControl kControls[] = {
    {.id = Control::kGores, .key = "gores",
     .binding = bind(&GoreApp::gores_var, &ConversionValues::gores), .variable_name = "gores_var",
     .start_value = &GoreApp::initial_gores, .widget = ControlWidget::kSpinBox,
     .range = {1, 128, 1, ""}, .label_key = "gores",
     .label = {&GoreApp::label_gores, "label_gores"},
     .entry = {&GoreApp::gores_entry, "gores_entry"}},
    {.id = Control::kCurveMode, .key = "curve_mode",
     .binding = bind(&GoreApp::mode_var, &WarpValues::mode), .variable_name = "mode_var",
     .start_value = &GoreApp::initial_mode, .widget = ControlWidget::kComboBox},
    {.id = Control::kInvert, .key = "invert",
     .binding = bind(&GoreApp::invert_var, &WarpValues::invert), .variable_name = "invert_var",
     .start_value = &GoreApp::initial_invert, .widget = ControlWidget::kCheckButton,
     .label_key = "invert_curve", .entry = {&GoreApp::invert_check, "invert_check"}},
    {.id = Control::kStrength, .key = "strength",
     .binding = bind(&GoreApp::strength_var, &WarpValues::strength),
     .variable_name = "strength_var", .start_value = &GoreApp::initial_strength,
     .widget = ControlWidget::kSpinBox, .range = {0.01, 10.0, 0.01, "%.2f"},
     .label_key = "strength", .label = {&GoreApp::label_strength, "label_strength"},
     .entry = {nullptr, "strength_entry"}},
    {.id = Control::kBias, .key = "bias",
     .binding = bind(&GoreApp::bias_var, &WarpValues::bias), .variable_name = "bias_var",
     .start_value = &GoreApp::initial_bias, .widget = ControlWidget::kSpinBox,
     .range = {-1.0, 1.0, 0.01, "%.2f"}, .label_key = "bias",
     .label = {&GoreApp::label_bias, "label_bias"}, .entry = {nullptr, "bias_entry"}},
    {.id = Control::kFrequency, .key = "frequency",
     .binding = bind(&GoreApp::frequency_var, &WarpValues::frequency),
     .variable_name = "frequency_var", .start_value = &GoreApp::initial_frequency,
     .widget = ControlWidget::kSpinBox, .range = {0.01, 10.0, 0.01, "%.2f"},
     .label_key = "frequency", .label = {&GoreApp::label_frequency, "label_frequency"},
     .entry = {&GoreApp::frequency_entry, "frequency_entry"}},
    {.id = Control::kBezierP1, .key = "bezier_p1",
     .binding = bind(&GoreApp::p1_var, &WarpValues::p1), .variable_name = "p1_var",
     .start_value = &GoreApp::initial_p1, .widget = ControlWidget::kSpinBox, .range = kUnit,
     .label_text = "P1", .label = {&GoreApp::p1_label, "p1_label"},
     .entry = {&GoreApp::p1_entry, "p1_entry"}, .group = ControlGroup::kBezier},
    {.id = Control::kBezierP2, .key = "bezier_p2",
     .binding = bind(&GoreApp::p2_var, &WarpValues::p2), .variable_name = "p2_var",
     .start_value = &GoreApp::initial_p2, .widget = ControlWidget::kSpinBox, .range = kUnit,
     .label_text = "P2", .label = {&GoreApp::p2_label, "p2_label"},
     .entry = {&GoreApp::p2_entry, "p2_entry"}, .group = ControlGroup::kBezier},
    {.id = Control::kFlatCenter, .key = "flat_center",
     .binding = bind(&GoreApp::flat_center_var, &WarpValues::flat_center),
     .variable_name = "flat_center_var", .start_value = &GoreApp::initial_flat_center,
     .widget = ControlWidget::kSpinBox, .range = kUnit, .label_text = "Flat Center",
     .label = {&GoreApp::flat_center_label, "flat_center_label"},
     .entry = {&GoreApp::flat_center_entry, "flat_center_entry"},
     .group = ControlGroup::kTrapezoid},
    {.id = Control::kSlopeWidth, .key = "slope_width",
     .binding = bind(&GoreApp::slope_width_var, &WarpValues::slope_width),
     .variable_name = "slope_width_var", .start_value = &GoreApp::initial_slope_width,
     .widget = ControlWidget::kSpinBox, .range = {0.01, 1.0, 0.01, "%.2f"},
     .label_text = "Slope Width", .label = {&GoreApp::slope_width_label, "slope_width_label"},
     .entry = {&GoreApp::slope_width_entry, "slope_width_entry"},
     .group = ControlGroup::kTrapezoid},
    {.id = Control::kFTop, .key = "f_top",
     .binding = bind(&GoreApp::f_top_var, &WarpValues::f_top), .variable_name = "f_top_var",
     .start_value = &GoreApp::initial_f_top, .widget = ControlWidget::kSpinBox,
     .range = kWidths, .label_key = "Top", .label = {&GoreApp::f_top_label, "f_top_label"},
     .entry = {&GoreApp::f_top_entry, "f_top_entry"}, .group = ControlGroup::kFrustum},
    {.id = Control::kFBottom, .key = "f_bottom",
     .binding = bind(&GoreApp::f_bottom_var, &WarpValues::f_bottom),
     .variable_name = "f_bottom_var", .start_value = &GoreApp::initial_f_bottom,
     .widget = ControlWidget::kSpinBox, .range = kWidths, .label_key = "Bottom",
     .label = {&GoreApp::f_bottom_label, "f_bottom_label"},
     .entry = {&GoreApp::f_bottom_entry, "f_bottom_entry"}, .group = ControlGroup::kFrustum},
};

constexpr bool rows_follow_the_enum() {
  for (std::size_t i = 0; i < std::size(kControls); ++i) {
    if (static_cast<std::size_t>(kControls[i].id) != i) return false;
  }
  return true;
}
static_assert(rows_follow_the_enum(), "control() finds a row by its place");

// Whether `order` names every control once, but for `left_out`.
constexpr bool names_each_once(std::span<const Control> order, int left_out = -1) {
  for (std::size_t i = 0; i < std::size(kControls); ++i) {
    int count = 0;
    for (Control id : order) count += static_cast<std::size_t>(id) == i ? 1 : 0;
    if (count != (static_cast<int>(i) == left_out ? 0 : 1)) return false;
  }
  return true;
}
static_assert(names_each_once(kParameterFileOrder));
static_assert(names_each_once(kSaveImageReadOrder));
static_assert(names_each_once(kResetOrder));
static_assert(names_each_once(kRestoreOrder));
static_assert(names_each_once(kFrameOrder, static_cast<int>(Control::kCurveMode)));

// The preview's range rules, in the order they are checked.
constexpr Control kGoresRule[] = {Control::kGores};
constexpr Control kStrengthRule[] = {Control::kStrength};
constexpr Control kBiasRule[] = {Control::kBias};
constexpr Control kFrequencyRule[] = {Control::kFrequency};
constexpr Control kBezierRule[] = {Control::kBezierP1, Control::kBezierP2};
constexpr Control kFlatCenterRule[] = {Control::kFlatCenter};
constexpr Control kSlopeWidthRule[] = {Control::kSlopeWidth};
constexpr Control kFrustumRule[] = {Control::kFTop, Control::kFBottom};
const RangeRule kPreviewRangeRules[] = {
    {kGoresRule, ControlGroup::kNone, "gores_range_error", nullptr},
    {kStrengthRule, ControlGroup::kNone, "strength_range_error", nullptr},
    {kBiasRule, ControlGroup::kNone, "bias_range_error", nullptr},
    {kFrequencyRule, ControlGroup::kNone, nullptr, "frequency must be between 0.01 and 10.0"},
    {kBezierRule, ControlGroup::kNone, "bezier_range_error", nullptr},
    {kFlatCenterRule, ControlGroup::kTrapezoid, "trapezoid_flat_center_error", nullptr},
    {kSlopeWidthRule, ControlGroup::kTrapezoid, "trapezoid_slope_width_error", nullptr},
    {kFrustumRule, ControlGroup::kNone, "frustum_param_error_body", nullptr},
};

// The shape values that the curve-mode rules bring back to their defaults.
// The controls of one entry are corrected together: when one of them cannot
// be read, all of them go back to their defaults.
constexpr Control kBezierP1Correction[] = {Control::kBezierP1};
constexpr Control kBezierP2Correction[] = {Control::kBezierP2};
constexpr Control kTrapezoidCorrection[] = {Control::kFlatCenter, Control::kSlopeWidth};
constexpr std::span<const Control> kModeCorrections[] = {
    kBezierP1Correction, kBezierP2Correction, kTrapezoidCorrection};

// Both ends included; a NaN is outside.
bool within(double value, const ControlRange& range) {
  return range.from <= value && value <= range.to;
}

bool within_range(const ConversionValues& values, Control id) {
  const ParameterControl& row = control(id);
  return std::visit(
      [&](const auto& binding) -> bool {
        using B = std::decay_t<decltype(binding)>;
        if constexpr (std::is_same_v<B, Binding<IntVar, ExactInteger, ConversionValues>>) {
          // Beyond long long is beyond the range too.
          const std::optional<long long> whole = (values.*binding.value).to_long_long();
          return whole && within(static_cast<double>(*whole), row.range);
        } else if constexpr (std::is_same_v<B, Binding<DoubleVar, double, WarpValues>>) {
          return within(values.warp.*binding.value, row.range);
        } else {
          throw std::logic_error(std::string("the control ") + row.key + " has no range");
        }
      },
      row.binding);
}

DoubleVar& double_variable(GoreApp& app, Control id) {
  return app.*std::get<Binding<DoubleVar, double, WarpValues>>(control(id).binding).variable;
}

double default_double(Control id) { return DEFAULTS.at(control(id).key).get<double>(); }

// A fresh variable of each kind, as the window first makes it.
void make_variable(TkInterp& tk, const char* name, IntVar& var) {
  var = IntVar(tk, name, TclObj());
}
void make_variable(TkInterp& tk, const char* name, StringVar& var) {
  var = StringVar(tk, name, "");
}
void make_variable(TkInterp& tk, const char* name, BoolVar& var) { var = BoolVar(tk, name); }
void make_variable(TkInterp& tk, const char* name, DoubleVar& var) {
  var = DoubleVar(tk, name, TclObj());
}

ExactInteger read_variable(const IntVar& var) { return var.exact(); }
template <typename Variable>
auto read_variable(const Variable& var) {
  return var.get();
}

}  // namespace

const ParameterControl& control(Control id) { return kControls[static_cast<std::size_t>(id)]; }

FrameColumns frame_columns(Control id) {
  int column = 0;
  for (Control each : kFrameOrder) {
    const bool own_label = control(each).widget != ControlWidget::kCheckButton;
    const FrameColumns columns{column, own_label ? column + 1 : column};
    if (each == id) return columns;
    column = columns.entry + 1;
  }
  throw std::logic_error(std::string("the control ") + control(id).key +
                         " is not in the parameter row");
}

const char* group_mode(ControlGroup group) {
  switch (group) {
    case ControlGroup::kBezier: return "tri_curve";
    case ControlGroup::kTrapezoid: return "hex_curve";
    case ControlGroup::kFrustum: return "frustum";
    case ControlGroup::kNone: break;
  }
  return "";
}

void create_control_variable(GoreApp& app, Control id) {
  const ParameterControl& row = control(id);
  const Json& start = app.*row.start_value;
  std::visit(
      [&](const auto& binding) {
        auto& var = app.*binding.variable;
        make_variable(app.tk(), row.variable_name, var);
        // Every other refused start-up value fails right here.
        if (std::is_same_v<std::decay_t<decltype(var)>, BoolVar> && start.is_null()) return;
        GoreApp::set_from_json(var, start);
      },
      row.binding);
}

void set_control(GoreApp& app, Control id, const Json& value) {
  std::visit([&](const auto& binding) { GoreApp::set_from_json(app.*binding.variable, value); },
             control(id).binding);
}

void set_controls_from(GoreApp& app, std::span<const Control> order, const Json& record) {
  for (Control id : order) set_control(app, id, get_param(record, control(id).key));
}

Json control_json(const GoreApp& app, Control id) {
  return std::visit(
      [&](const auto& binding) -> Json {
        const auto value = read_variable(app.*binding.variable);
        if constexpr (std::is_same_v<std::decay_t<decltype(value)>, ExactInteger>) {
          return json_integer(value.digits());
        } else {
          return value;
        }
      },
      control(id).binding);
}

ConversionValues read_controls(const GoreApp& app, std::span<const Control> order) {
  ConversionValues values;
  for (Control id : order) {
    std::visit(
        [&](const auto& binding) {
          using B = std::decay_t<decltype(binding)>;
          auto value = read_variable(app.*binding.variable);
          if constexpr (std::is_same_v<B, Binding<IntVar, ExactInteger, ConversionValues>>) {
            values.*binding.value = std::move(value);
          } else {
            values.warp.*binding.value = std::move(value);
          }
        },
        control(id).binding);
  }
  return values;
}

const RangeRule* first_broken_rule(const ConversionValues& values) {
  for (const RangeRule& rule : kPreviewRangeRules) {
    if (rule.only_in != ControlGroup::kNone && values.warp.mode != group_mode(rule.only_in)) {
      continue;
    }
    for (Control id : rule.controls) {
      if (!within_range(values, id)) return &rule;
    }
  }
  return nullptr;
}

void correct_shape_values(GoreApp& app) {
  // Any failure, above all a control whose text is not a number, resets.
  for (std::span<const Control> together : kModeCorrections) {
    try {
      for (Control id : together) {
        DoubleVar& var = double_variable(app, id);
        if (!within(var.get(), control(id).range)) var.set(default_double(id));
      }
    } catch (...) {
      for (Control id : together) double_variable(app, id).set(default_double(id));
    }
  }
}

}  // namespace pelorin
