// The worker side of the process pool.
//
// A pool worker is the running executable started again with the command line
//   <executable> --pelorin-pool-worker parent=<pid> channel=<fd>
// Every main of the project decides first thing whether it is such a start,
// runs its module-level start-up, and then either calls run_worker or goes on
// with its normal main:
//
//   const bool worker = pool::is_worker_start(argc, argv);
//   ... module-level start-up (a failure: return 1) ...
//   if (worker) return pool::run_worker(argc, argv);
//
// Threads: run_worker runs tasks one at a time on the calling thread.
#pragma once

namespace pelorin::pool {

inline constexpr const char* kWorkerModeWord = "--pelorin-pool-worker";

// True when argv[1] is the worker-mode word. Looks at nothing else and changes nothing.
bool is_worker_start(int argc, char** argv);

// Connects to the starting process and serves its tasks until it closes the
// channel; then ends the process at once with status 0 (buffered output is
// flushed, static destructors do not run). Returns 1, the status for main to
// end with, for unusable connection data, a starting process that has gone or
// a broken channel. The worker ends by itself (SIGKILL) when the starting
// process dies.
int run_worker(int argc, char** argv);

}  // namespace pelorin::pool
