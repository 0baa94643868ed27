// Reset to the start-up values and restore from the last loaded parameter
// record (or the configuration record).
#include "desktop/gore_app.h"
#include "desktop/parameter_controls.h"

namespace pelorin {

void GoreApp::reset_parameters() {
  for (Control id : kResetOrder) set_control(*this, id, this->*control(id).start_value);
  on_mode_change();
}

void GoreApp::restore_loaded_parameters() {
  // An empty loaded record counts as none.
  const bool use_loaded = last_loaded_parameters.has_value() &&
                          last_loaded_parameters->is_object() &&
                          !last_loaded_parameters->empty();
  set_controls_from(*this, kRestoreOrder, use_loaded ? *last_loaded_parameters : config_data);
  on_mode_change();
}

}  // namespace pelorin
