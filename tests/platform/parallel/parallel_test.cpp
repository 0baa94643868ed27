// The fan-outs must do every piece of work exactly once and raise the
// lowest failing piece's error, whether threads start, some start, or none
// does (for want of threads or of memory).
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <new>
#include <optional>
#include <stdexcept>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "platform/parallel/parallel_for.h"
#include "platform/parallel/task_group.h"
#include "platform/parallel/thread_start.h"

namespace pelorin::parallel {
namespace {

using Failure = ThreadStartLimit::Failure;

// The thread starts a case allows: unlimited, none (either failure), or two.
struct StartCase {
  const char* name;
  std::optional<int> allowed;
  Failure failure = Failure::kNoThreads;
};
const StartCase kStartCases[] = {
    {"threads start", std::nullopt},
    {"no thread starts", 0},
    {"no memory for a thread", 0, Failure::kOutOfMemory},
    {"two threads start", 2},
};

std::unique_ptr<ThreadStartLimit> limit_for(const StartCase& c) {
  return c.allowed ? std::make_unique<ThreadStartLimit>(*c.allowed, c.failure) : nullptr;
}

TEST(ThreadStartLimitTest, FailsStartsOnceTheAllowanceIsUsed) {
  {
    const ThreadStartLimit limit(1);
    std::thread first = start_thread([] {});
    first.join();
    EXPECT_THROW(start_thread([] {}), std::system_error);
  }
  {
    const ThreadStartLimit limit(0, Failure::kOutOfMemory);
    EXPECT_THROW(start_thread([] {}), std::bad_alloc);
  }
  std::thread free = start_thread([] {});
  free.join();
}

TEST(ParallelForTest, RunsEveryIndexOnceAndRaisesTheLowestFailure) {
  for (const StartCase& c : kStartCases) {
    for (const std::size_t count : {0u, 1u, 7u, 300u}) {
      SCOPED_TRACE(std::string(c.name) + ", " + std::to_string(count) + " pieces");
      const auto limit = limit_for(c);
      std::vector<std::atomic<int>> runs(count);
      parallel_for(count, [&](std::size_t i) { ++runs[i]; });
      for (std::size_t i = 0; i < count; ++i) ASSERT_EQ(runs[i], 1) << "index " << i;
      if (count < 7) continue;

      // Pieces 3 and 5 fail; every piece still runs, and 3's error comes out
      // with its own type, once every thread has been joined.
      std::vector<std::atomic<int>> after(count);
      try {
        parallel_for(
            count,
            [&](std::size_t i) {
              ++after[i];
              if (i == 5) throw std::bad_alloc();
              if (i == 3) throw std::out_of_range("piece 3");
            },
            4);
        ADD_FAILURE() << "no error raised";
      } catch (const std::out_of_range& e) {
        EXPECT_STREQ(e.what(), "piece 3");
      }
      for (std::size_t i = 0; i < count; ++i) ASSERT_EQ(after[i], 1) << "index " << i;
    }
  }
}

TEST(ParallelForTest, BandsCoverTheRowsOnce) {
  const struct {
    int height, band_rows;
  } cases[] = {{0, 32}, {1, 32}, {32, 32}, {33, 32}, {100, 7}, {5, 1}};
  for (const auto& c : cases) {
    std::vector<std::atomic<int>> covered(static_cast<std::size_t>(c.height));
    const ThreadStartLimit limit(1);
    parallel_for_bands(c.height, c.band_rows, [&](int top, int rows) {
      EXPECT_EQ(top % c.band_rows, 0);
      EXPECT_EQ(rows, std::min(c.band_rows, c.height - top));
      for (int y = top; y < top + rows; ++y) ++covered[static_cast<std::size_t>(y)];
    });
    for (int y = 0; y < c.height; ++y) ASSERT_EQ(covered[y], 1) << c.height << " rows, row " << y;
  }
}

TEST(TaskGroupTest, RunsEveryPieceOnceAndRaisesTheLowestOrder) {
  for (const StartCase& c : kStartCases) {
    SCOPED_TRACE(c.name);
    const auto limit = limit_for(c);
    constexpr std::size_t kPieces = 40;
    std::vector<std::atomic<int>> runs(kPieces);
    TaskGroup group;
    // Handed out in reverse, as results can arrive in any order: the error
    // raised is that of the lowest order key, not the first to fail.
    for (std::size_t k = 0; k < kPieces; ++k) {
      const std::size_t i = kPieces - 1 - k;
      group.run(i, [&, i] {
        ++runs[i];
        if (i == 30 || i == 11) throw std::runtime_error("piece " + std::to_string(i));
      });
    }
    try {
      group.wait();
      ADD_FAILURE() << "no error raised";
    } catch (const std::runtime_error& e) {
      EXPECT_STREQ(e.what(), "piece 11");
    }
    for (std::size_t i = 0; i < kPieces; ++i) ASSERT_EQ(runs[i], 1) << "piece " << i;

    // Usable again, and clean after a wait.
    std::atomic<int> again{0};
    group.run(0, [&] { ++again; });
    group.wait();
    EXPECT_EQ(again, 1);
  }
}

// Left without wait(), as when a conversion fails midway: a running piece
// is waited for (its thread joined, its error dropped), a queued one is
// never begun.
TEST(TaskGroupTest, DroppedWithoutWaitJoinsRunningPiecesAndDropsQueuedOnes) {
  std::atomic<bool> running_started{false};
  std::atomic<bool> running_finished{false};
  {
    TaskGroup group;
    group.run(0, [&] {
      running_started = true;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      running_finished = true;
      throw std::runtime_error("dropped");
    });
    while (!running_started) std::this_thread::yield();
  }
  EXPECT_TRUE(running_finished) << "the group went before its running piece";

  std::atomic<int> queued_runs{0};
  {
    const ThreadStartLimit limit(0);
    TaskGroup group;
    for (std::size_t i = 0; i < 5; ++i) group.run(i, [&] { ++queued_runs; });
  }
  EXPECT_EQ(queued_runs, 0) << "pieces of a dropped group ran after all";
}

}  // namespace
}  // namespace pelorin::parallel
