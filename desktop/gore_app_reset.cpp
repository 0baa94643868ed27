// Reset to the start-up values and restore from the last loaded parameter
// record (or the configuration record).
#include "desktop/config_file.h"
#include "desktop/gore_app.h"

namespace pelorin {

// Goes through set_from_json again for values that create_widgets() already applied, so edits made
// since then are overwritten. on_mode_change() comes last so that it runs once, with the mode and
// every parameter already set.
void GoreApp::reset_parameters() {
  set_from_json(gores_var, initial_gores);
  set_from_json(invert_var, initial_invert);
  set_from_json(strength_var, initial_strength);
  set_from_json(bias_var, initial_bias);
  set_from_json(frequency_var, initial_frequency);
  set_from_json(p1_var, initial_p1);
  set_from_json(p2_var, initial_p2);
  set_from_json(flat_center_var, initial_flat_center);
  set_from_json(slope_width_var, initial_slope_width);
  set_from_json(f_top_var, initial_f_top);
  set_from_json(f_bottom_var, initial_f_bottom);
  set_from_json(mode_var, initial_mode);
  on_mode_change();
}

// Chooses one record for the whole restore, then falls back key by key. A loaded record holding
// only "gores" supplies that value, and the other eleven come from DEFAULTS, not from config_data.
void GoreApp::restore_loaded_parameters() {
  // An empty loaded record counts as none.
  const bool use_loaded = last_loaded_parameters.has_value() &&
                          last_loaded_parameters->is_object() &&
                          !last_loaded_parameters->empty();
  const Json& params = use_loaded ? *last_loaded_parameters : config_data;
  auto value = [&params](const char* key) -> const Json& {
    if (params.is_object()) {
      const auto member = params.find(key);
      // A member that is present wins even when it is null; only a missing key falls through.
      if (member != params.end()) return *member;
    }
    // at() throws on a missing key, so each key used below needs an entry in DEFAULTS.
    return DEFAULTS.at(key);
  };
  set_from_json(gores_var, value("gores"));
  set_from_json(strength_var, value("strength"));
  set_from_json(bias_var, value("bias"));
  set_from_json(frequency_var, value("frequency"));
  set_from_json(p1_var, value("bezier_p1"));
  set_from_json(p2_var, value("bezier_p2"));
  set_from_json(flat_center_var, value("flat_center"));
  set_from_json(slope_width_var, value("slope_width"));
  set_from_json(f_top_var, value("f_top"));
  set_from_json(f_bottom_var, value("f_bottom"));
  set_from_json(mode_var, value("curve_mode"));
  set_from_json(invert_var, value("invert"));
  on_mode_change();
}

}  // namespace pelorin
