// The start-up that every process of Pelorin runs first, the program and its
// conversion workers alike (and the test binaries and the benchmark driver, so
// their workers start exactly like the program's).
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string_view>

#include <nlohmann/json.hpp>

namespace pelorin {

// The directory that holds the running executable.
std::filesystem::path program_directory();

// Makes the program directory the working directory, then reads the debug
// switch: the member "debug" of "config.json" (false when the file or the
// member is absent), kept for module_debug_value() and handed to the engine
// as a truth value.
// Throws std::runtime_error when the directory cannot be entered or
// "config.json" is present but unreadable, not JSON or not an object; the
// callers end the process with status 1.
void run_module_startup();

// The second half of run_module_startup(): reads the debug switch from
// "config.json" in the working directory. Same errors.
void load_debug_switch();

// The debug member as read by the last run_module_startup(), false before it.
const nlohmann::ordered_json& module_debug_value();

// What every main of the project does first: runs the module start-up and,
// when the process is a pool worker, serves its tasks. Returns the status
// for main to end with — a worker's when it is done, 1 after a failed
// start-up, which is reported on standard error as `error_prefix` and the
// error text — or nullopt when the process goes on with its own main.
// `after_startup(worker)`, when given, runs right after the start-up, and
// what it throws fails the start-up too.
std::optional<int> start_process(int argc, char** argv, std::string_view error_prefix = "",
                                 const std::function<void(bool worker)>& after_startup = nullptr);

}  // namespace pelorin
