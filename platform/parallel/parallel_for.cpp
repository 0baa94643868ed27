#include "platform/parallel/parallel_for.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/parallel/thread_start.h"

namespace pelorin::parallel {

std::size_t default_thread_count() {
  return std::max(1u, std::thread::hardware_concurrency());
}

void parallel_for(std::size_t count, const std::function<void(std::size_t)>& work,
                  std::size_t max_threads) {
  if (count == 0) return;
  std::atomic<std::size_t> next{0};
  std::mutex failure_mutex;
  std::size_t failed_index = count;
  std::exception_ptr failure;
  auto run = [&] {
    for (std::size_t i; (i = next.fetch_add(1)) < count;) {
      try {
        work(i);
      } catch (...) {
        const std::lock_guard<std::mutex> lock(failure_mutex);
        if (i < failed_index) {
          failed_index = i;
          failure = std::current_exception();
        }
      }
    }
  };

  const std::size_t threads =
      std::min(count, max_threads == 0 ? default_thread_count() : max_threads);
  std::vector<std::thread> helpers;
  try {
    helpers.reserve(threads - 1);
    for (std::size_t t = 1; t < threads; ++t) helpers.push_back(start_thread(run));
  } catch (...) {
    // No more threads to be had (nor, maybe, room to note one): those
    // running share the work. The reserve keeps push_back from throwing
    // with a started thread in hand.
  }
  run();
  for (std::thread& helper : helpers) helper.join();
  if (failure) std::rethrow_exception(failure);
}

void parallel_for_bands(int height, int band_rows,
                        const std::function<void(int top, int rows)>& work,
                        std::size_t max_threads) {
  if (height <= 0) return;
  const std::size_t bands = (static_cast<std::size_t>(height) + band_rows - 1) / band_rows;
  parallel_for(
      bands,
      [&](std::size_t band) {
        const int top = static_cast<int>(band * static_cast<std::size_t>(band_rows));
        work(top, std::min(band_rows, height - top));
      },
      max_threads);
}

}  // namespace pelorin::parallel
