// The main of every test binary: the same start-up as the program's, so that
// pool workers started from a test run exactly like the program's.
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <stdexcept>

#include "desktop/module_startup.h"

int main(int argc, char** argv) {
  // Lets the pool tests see a worker whose start-up fails, as one with an
  // unreadable configuration file does.
  const auto fail_on_request = [](bool worker) {
    if (worker && std::getenv("PELORIN_TEST_WORKER_STARTUP_FAILS") != nullptr) {
      throw std::runtime_error("worker start-up failed on request");
    }
  };
  if (const std::optional<int> status = pelorin::start_process(argc, argv, "", fail_on_request)) {
    return *status;
  }
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
