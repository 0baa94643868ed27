#include "desktop/module_startup.h"

#include <exception>
#include <iostream>
#include <stdexcept>
#include <string>
#include <system_error>

#include "desktop/config_file.h"
#include "desktop/json_dialect.h"
#include "engine/debug_switch.h"
#include "platform/pool/worker_start.h"

namespace pelorin {

namespace {

// Created on first use, so readers get false even before start-up.
nlohmann::ordered_json& debug_value() {
  static nlohmann::ordered_json value = false;
  return value;
}

nlohmann::ordered_json read_debug_switch() {
  const nlohmann::ordered_json config = load_config();
  if (!config.is_object()) {
    throw std::runtime_error(std::string(CONFIG_PATH) + ": holds a JSON " +
                             json_type_name(config) + ", not an object");
  }
  const auto member = config.find("debug");
  return member == config.end() ? nlohmann::ordered_json(false) : *member;
}

}  // namespace

std::filesystem::path program_directory() {
  std::error_code ec;
  const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) throw std::runtime_error("cannot find the running executable: " + ec.message());
  return exe.parent_path();
}

void run_module_startup() {
  std::error_code ec;
  const std::filesystem::path dir = program_directory();
  std::filesystem::current_path(dir, ec);
  if (ec) {
    throw std::runtime_error("cannot make " + dir.string() + " the working directory: " +
                             ec.message());
  }
  load_debug_switch();
}

void load_debug_switch() {
  // If reading throws, the previous value and the engine's switch both stay unchanged.
  debug_value() = read_debug_switch();
  set_engine_debug(is_truthy(debug_value()));
}

const nlohmann::ordered_json& module_debug_value() { return debug_value(); }

std::optional<int> start_process(int argc, char** argv, std::string_view error_prefix,
                                 const std::function<void(bool worker)>& after_startup) {
  const bool worker = pool::is_worker_start(argc, argv);
  try {
    run_module_startup();
    if (after_startup) after_startup(worker);
  } catch (const std::exception& e) {
    std::cerr << error_prefix << e.what() << std::endl;
    return 1;
  }
  if (worker) return pool::run_worker(argc, argv);
  return std::nullopt;
}

}  // namespace pelorin
