// Starting one helper thread, with a seam through which tests make starts
// fail at will: a process running as root ignores RLIMIT_NPROC, so the
// operating system cannot be asked to refuse them reliably.
//
// Threads: any. The seam is process-wide; tests set it while no other test
// starts threads.
// Errors: start_thread throws whatever std::thread throws when no thread can
// be had (std::system_error, std::bad_alloc), and the seam's chosen failure
// once its allowance is used up.
#pragma once

#include <functional>
#include <thread>

namespace pelorin::parallel {

// A new thread running `body`.
std::thread start_thread(std::function<void()> body);

// While one exists, only the first `allowed` calls of start_thread succeed;
// every later one throws: std::system_error (EAGAIN, as when the system has
// no more threads to give) or, with kOutOfMemory, std::bad_alloc.
class ThreadStartLimit {
 public:
  enum class Failure { kNoThreads, kOutOfMemory };
  explicit ThreadStartLimit(int allowed, Failure failure = Failure::kNoThreads);
  ThreadStartLimit(const ThreadStartLimit&) = delete;
  ThreadStartLimit& operator=(const ThreadStartLimit&) = delete;
  ~ThreadStartLimit();
};

}  // namespace pelorin::parallel
