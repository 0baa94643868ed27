// Switching the interface language while the program runs.
#include "desktop/gore_app.h"

namespace pelorin {

void GoreApp::change_language(const std::string& /*lang_code*/) {}

void GoreApp::update_translations() {}

void GoreApp::update_texts() {}

}  // namespace pelorin
