// The curve-mode rules: only the control group of the chosen mode is shown
// and enabled, and the shape values are brought back into range.
#include <string>

#include "desktop/gore_app.h"
#include "desktop/parameter_controls.h"
#include "platform/tk/tk_layout.h"
#include "platform/tk/tk_widgets.h"

namespace pelorin {

void GoreApp::on_mode_change(const TkInterp::Arguments* /*event*/) {
  const std::string mode = mode_var.get();
  auto shows = [&mode](ControlGroup group) { return mode == group_mode(group); };
  auto path = [this](Control id, WidgetName ParameterControl::* widget) -> const std::string& {
    return this->*(control(id).*widget).attribute;
  };

  for (Control id : kFrameOrder) {
    const ControlGroup group = control(id).group;
    if (group == ControlGroup::kNone) continue;
    set_enabled(tk_, path(id, &ParameterControl::entry), shows(group));
  }

  // A grid call without options puts a widget back into the cell it had
  // before grid remove, so these groups reappear where they were built:
  // their labels first, then their entries.
  for (ControlGroup group : {ControlGroup::kBezier, ControlGroup::kTrapezoid}) {
    for (WidgetName ParameterControl::* widget :
         {&ParameterControl::label, &ParameterControl::entry}) {
      for (Control id : kFrameOrder) {
        if (control(id).group != group) continue;
        if (shows(group)) {
          grid_restore(tk_, path(id, widget));
        } else {
          grid_remove(tk_, path(id, widget));
        }
      }
    }
  }
  // The frustum widths are put back into their columns by number, each label
  // before its entry.
  for (Control id : kFrameOrder) {
    if (control(id).group != ControlGroup::kFrustum) continue;
    const FrameColumns columns = frame_columns(id);
    const std::pair<WidgetName ParameterControl::*, int> cells[] = {
        {&ParameterControl::label, columns.label}, {&ParameterControl::entry, columns.entry}};
    for (const auto& [widget, column] : cells) {
      if (shows(ControlGroup::kFrustum)) {
        grid(tk_, path(id, widget), {.column = column});
      } else {
        grid_remove(tk_, path(id, widget));
      }
    }
  }

  correct_shape_values(*this);
}

}  // namespace pelorin
