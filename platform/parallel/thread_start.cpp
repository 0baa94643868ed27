#include "platform/parallel/thread_start.h"

#include <atomic>
#include <cerrno>
#include <new>
#include <system_error>
#include <utility>

namespace pelorin::parallel {
namespace {

// Starts still allowed; negative while no limit is set.
std::atomic<int> g_allowed{-1};
std::atomic<ThreadStartLimit::Failure> g_failure{ThreadStartLimit::Failure::kNoThreads};

}  // namespace

std::thread start_thread(std::function<void()> body) {
  int allowed = g_allowed.load();
  while (allowed >= 0) {
    if (allowed == 0) {
      if (g_failure.load() == ThreadStartLimit::Failure::kOutOfMemory) throw std::bad_alloc();
      throw std::system_error(EAGAIN, std::generic_category(), "cannot start a thread");
    }
    if (g_allowed.compare_exchange_weak(allowed, allowed - 1)) break;
  }
  return std::thread(std::move(body));
}

ThreadStartLimit::ThreadStartLimit(int allowed, Failure failure) {
  g_failure = failure;
  g_allowed = allowed < 0 ? 0 : allowed;
}

ThreadStartLimit::~ThreadStartLimit() { g_allowed = -1; }

}  // namespace pelorin::parallel
