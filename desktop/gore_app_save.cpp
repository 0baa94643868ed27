// Saving the full-size gore image.
#include "desktop/gore_app.h"

namespace pelorin {

void GoreApp::save_output_image() {}

}  // namespace pelorin
