// Validation of the parameter set and the preview on the canvas.
#include "desktop/gore_app.h"

namespace pelorin {

void GoreApp::run_conversion() {}

void GoreApp::show_preview(const RgbaImage* /*image*/) {}

}  // namespace pelorin
