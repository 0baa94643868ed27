// Pelorin's entry point.
#include <exception>
#include <iostream>

#include "desktop/module_startup.h"

int main() {
  try {
    pelorin::run_module_startup();
  } catch (const std::exception& e) {
    std::cerr << "Pelorin: " << e.what() << '\n';
    return 1;
  }
  std::cerr << "Pelorin: the main window is not built yet; run the tests instead.\n";
  return 1;
}
