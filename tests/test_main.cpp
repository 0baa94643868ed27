// The main of every test binary: the same start-up as the program's, so that
// conversion workers started from a test run exactly like the program's.
#include <gtest/gtest.h>

#include <exception>
#include <iostream>

#include "desktop/module_startup.h"

int main(int argc, char** argv) {
  try {
    pelorin::run_module_startup();
  } catch (const std::exception& e) {
    std::cerr << e.what() << '\n';
    return 1;
  }
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
