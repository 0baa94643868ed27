// Work handed out as it becomes known, each piece on a thread of its own
// when one can be had: for work that arrives one piece after another, such
// as results coming back from worker processes.
//
// A thread that cannot be started is no error: the piece waits in a queue
// for a thread that is still running or for wait(), which does what is left
// on the calling thread. Every exception of the work is caught where it is
// thrown; wait() rethrows, once every thread has been joined, the one of the
// lowest order key and drops the others.
//
// Ownership: the group owns its threads; they are joined by wait() or, at
// the latest, by the destructor, which drops the pieces no thread has begun.
// So no thread outlives the group, and what the work uses must outlive it.
// Threads: run() and wait() from one thread; the work runs on the group's
// threads (and in wait() on the caller's).
// Errors: run() throws only std::bad_alloc when the piece cannot be queued;
// wait() the lowest order key's exception, unchanged.
#pragma once

#include <cstddef>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace pelorin::parallel {

class TaskGroup {
 public:
  TaskGroup() = default;
  TaskGroup(const TaskGroup&) = delete;
  TaskGroup& operator=(const TaskGroup&) = delete;
  ~TaskGroup();

  // Queues `job` and starts a thread for it when one can be had. `order`
  // ranks its exception among the others: the lowest is the one raised.
  void run(std::size_t order, std::function<void()> job);

  // Does every piece still queued, joins every thread, then rethrows the
  // exception of the lowest order key, if any. The group can be used again.
  void wait();

 private:
  using Job = std::pair<std::size_t, std::function<void()>>;

  // Runs queued pieces until none is left (or the group is being dropped).
  void drain();
  void join_all() noexcept;

  std::mutex mutex_;
  std::deque<Job> queue_;
  bool dropping_ = false;
  std::exception_ptr failure_;
  std::size_t failed_order_ = 0;
  std::vector<std::thread> threads_;
};

}  // namespace pelorin::parallel
