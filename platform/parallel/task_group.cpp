#include "platform/parallel/task_group.h"

#include "platform/parallel/thread_start.h"

namespace pelorin::parallel {

TaskGroup::~TaskGroup() {
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    dropping_ = true;
    queue_.clear();
  }
  join_all();
}

void TaskGroup::run(std::size_t order, std::function<void()> job) {
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    queue_.emplace_back(order, std::move(job));
  }
  try {
    // Room first, so that a started thread is never left without a place.
    threads_.reserve(threads_.size() + 1);
    threads_.push_back(start_thread([this] { drain(); }));
  } catch (...) {
    // No thread: the piece waits for a running thread or for wait().
  }
}

void TaskGroup::drain() {
  for (;;) {
    Job job;
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      if (dropping_ || queue_.empty()) return;
      job = std::move(queue_.front());
      queue_.pop_front();
    }
    try {
      job.second();
    } catch (...) {
      const std::lock_guard<std::mutex> lock(mutex_);
      if (!failure_ || job.first < failed_order_) {
        failure_ = std::current_exception();
        failed_order_ = job.first;
      }
    }
  }
}

void TaskGroup::join_all() noexcept {
  for (std::thread& t : threads_) t.join();
  threads_.clear();
}

void TaskGroup::wait() {
  drain();
  join_all();
  std::exception_ptr failure;
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    failure = std::exchange(failure_, nullptr);
  }
  if (failure) std::rethrow_exception(failure);
}

}  // namespace pelorin::parallel
