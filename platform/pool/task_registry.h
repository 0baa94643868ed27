// The task functions that pool workers serve, known by name.
//
// A task is a Payload: a few bytes (at most kMaxMessageBytes, in whatever form
// the task's owner chooses) and an optional block of shared memory for bulk
// data. The function runs in a worker process; whatever it throws travels
// back to the caller of ProcessPool::map and is raised there.
//
// Registration happens during static initialisation (register_task at
// namespace scope), so the worker, being the same executable, knows every name
// the pool can ask for. Threads: register before main; lookups are read-only.
#pragma once

#include <string>
#include <string_view>

#include "platform/pool/shared_block.h"

namespace pelorin::pool {

struct Payload {
  std::string bytes;
  SharedBlock block;
};

using TaskFunction = Payload (*)(Payload task);

// Makes `function` available under `name`. Returns true, for use as the
// initialiser of a namespace-scope constant.
// Throws std::logic_error when the name is taken.
bool register_task(std::string_view name, TaskFunction function);

// The function registered under `name`, or null.
TaskFunction find_task(std::string_view name);

}  // namespace pelorin::pool
