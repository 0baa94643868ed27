// Opening an image and reading its resolution.
#include "desktop/gore_app.h"

namespace pelorin {

void GoreApp::select_input_file() {}

ImageDpi GoreApp::get_image_dpi(const DecodedImage& /*image*/) { return {300.0, 300.0}; }

}  // namespace pelorin
