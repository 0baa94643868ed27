// The errors of the process pool.
#pragma once

#include <stdexcept>

namespace pelorin::pool {

// The pool itself failed: a worker could not be started, ended before it
// delivered its result, or broke the protocol.
class PoolError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A task raised an error of a kind that has no standard counterpart; the text
// is the task's own.
class TaskError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace pelorin::pool
