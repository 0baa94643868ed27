// Parameter files (".pnq"): writing the controls out and reading them back.
#include "desktop/gore_app.h"

namespace pelorin {

void GoreApp::load_parameters_from_file() {}

void GoreApp::save_parameters_to_file() {}

}  // namespace pelorin
