/*
 * Keeps one map per process from task name to function, filled by register_task and searched by
 * find_task.
 */
#include "platform/pool/task_registry.h"

#include <map>
#include <stdexcept>

namespace pelorin::pool {
namespace {

// A function-local static is built on first use, so registrations work whatever order the static
// initialisers of different source files run in.
std::map<std::string, TaskFunction, std::less<>>& registry() {
  static std::map<std::string, TaskFunction, std::less<>> tasks;
  return tasks;
}

}  // namespace

bool register_task(std::string_view name, TaskFunction function) {
  if (!registry().emplace(std::string(name), function).second) {
    throw std::logic_error("pool task " + std::string(name) + " is registered twice");
  }
  return true;
}

TaskFunction find_task(std::string_view name) {
  const auto it = registry().find(name);
  return it == registry().end() ? nullptr : it->second;
}

}  // namespace pelorin::pool
