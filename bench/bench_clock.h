// The one clock every gore_bench measurement uses.
#pragma once

#include <chrono>

namespace pelorin::bench {

using Clock = std::chrono::steady_clock;

inline double seconds_since(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

}  // namespace pelorin::bench
