// A pool of worker processes: the running executable started again in worker
// mode (see worker_start.h), one channel each, mapping one registered task
// function over a list of payloads.
//
// Ownership: the pool owns its workers and their channels. Workers are started
// by map(), no more than there are tasks and no more than max_workers; they
// stay until close() or the destructor, which end and reap every one of them.
// Threads: a pool is used from one thread, which must outlive it: its workers
// end themselves (SIGKILL) when the thread that started them ends, which is
// also what happens when the whole process dies.
// Errors: map() raises, after closing the pool, the error of the first failing
// task in task order (with its standard type where it had one, else TaskError);
// a worker that ends before it has delivered its result breaks the pool, and
// every unfinished task fails with a PoolError naming how the worker ended.
// PoolError also for a worker that cannot be started.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <functional>
#include <string_view>
#include <vector>

#include "platform/pool/task_registry.h"
#include "platform/pool/unique_fd.h"

namespace pelorin::pool {

class ProcessPool {
 public:
  // REQUIRES: max_workers >= 1. Throws std::invalid_argument otherwise.
  explicit ProcessPool(int max_workers);
  ProcessPool(const ProcessPool&) = delete;
  ProcessPool& operator=(const ProcessPool&) = delete;
  ~ProcessPool();

  // Starts workers for `tasks` tasks now, up to max_workers in all, so that
  // they start up while the caller prepares the tasks; map() starts any that
  // are still missing. Throws PoolError when a worker cannot be started.
  void start_workers(std::size_t tasks);

  // Runs the task `name` on make_task(0) ... make_task(count - 1) and returns
  // the results, result i from task i. make_task(i) is called just before task
  // i is handed to a worker, so bulk task data exists only while it is needed.
  // Once a task has failed, no further task is started.
  // on_result(i, result), when given, runs on the calling thread as each
  // result arrives, in whatever order they come; what it leaves in `result`
  // (it may move it out) is result i of the returned list. It is not called
  // for failed tasks. An exception from it ends the map as a pool error does:
  // the pool is closed and it propagates.
  using ResultCallback = std::function<void(std::size_t, Payload&)>;
  std::vector<Payload> map(std::string_view name, std::size_t count,
                           const std::function<Payload(std::size_t)>& make_task,
                           const ResultCallback& on_result = nullptr);

  // Ends every worker and waits for it; idempotent, never throws.
  void close() noexcept;

  int max_workers() const { return max_workers_; }
  // How many workers this pool has started so far.
  int workers_started() const { return workers_started_; }

 private:
  struct Worker {
    pid_t pid = -1;
    UniqueFd channel;
    std::ptrdiff_t task = -1;  // the task it runs, or -1
  };
  // The state and steps of one map() call.
  class MapRun;

  Worker start_worker();

  int max_workers_;
  int workers_started_ = 0;
  std::vector<Worker> workers_;
};

}  // namespace pelorin::pool
