// Running independent pieces of work on every core, the calling thread
// among them.
//
// A thread that cannot be started is no error: the threads that did start
// share its work, and with none the calling thread does it all. Every
// exception of the work is caught where it is thrown; once every thread has
// been joined, the one of the lowest index is rethrown and the others are
// dropped. The work goes on after a failure, so every index is run exactly
// once whatever fails.
//
// Threads: starts and joins its own threads within each call; `work` runs
// on several threads at once and must only touch what its index owns.
// Errors: the lowest failing index's exception, unchanged.
#pragma once

#include <cstddef>
#include <functional>

namespace pelorin::parallel {

// Runs work(0) ... work(count - 1) on up to `max_threads` threads (0: one per
// logical processor) and returns when every call has ended.
void parallel_for(std::size_t count, const std::function<void(std::size_t index)>& work,
                  std::size_t max_threads = 0);

// parallel_for over the bands of `band_rows` rows that cover rows
// [0, height): work(top, rows) for each, the last band shorter when the
// height is no multiple. REQUIRES: band_rows >= 1.
void parallel_for_bands(int height, int band_rows,
                        const std::function<void(int top, int rows)>& work,
                        std::size_t max_threads = 0);

// The thread count that max_threads = 0 stands for.
std::size_t default_thread_count();

}  // namespace pelorin::parallel
