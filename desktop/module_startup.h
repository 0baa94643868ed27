// The start-up that every process of Pelorin runs first, the program and its
// conversion workers alike (and the test binaries and the benchmark driver, so
// their workers start exactly like the program's).
#pragma once

#include <filesystem>

namespace pelorin {

// The directory that holds the running executable.
std::filesystem::path program_directory();

// Makes the program directory the working directory.
// Throws std::runtime_error when that fails.
void run_module_startup();

}  // namespace pelorin
