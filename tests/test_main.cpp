// The main of every test binary: the same start-up as the program's, so that
// pool workers started from a test run exactly like the program's.
#include <gtest/gtest.h>

#include <cstdlib>
#include <exception>
#include <iostream>

#include "desktop/module_startup.h"
#include "platform/pool/worker_start.h"

int main(int argc, char** argv) {
  const bool worker = pelorin::pool::is_worker_start(argc, argv);
  try {
    pelorin::run_module_startup();
    // Lets the pool tests see a worker whose start-up fails, as one with an
    // unreadable configuration file does.
    if (worker && std::getenv("PELORIN_TEST_WORKER_STARTUP_FAILS") != nullptr) {
      throw std::runtime_error("worker start-up failed on request");
    }
  } catch (const std::exception& e) {
    std::cerr << e.what() << '\n';
    return 1;
  }
  if (worker) return pelorin::pool::run_worker(argc, argv);
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
