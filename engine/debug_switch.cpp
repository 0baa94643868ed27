/*
 * Holds one process-wide flag that threads may read and set concurrently, without ordering other
 * memory.
 */
#include "engine/debug_switch.h"

#include <atomic>

namespace pelorin {
namespace {
std::atomic<bool> g_engine_debug{false};
}

void set_engine_debug(bool on) { g_engine_debug.store(on, std::memory_order_relaxed); }
bool engine_debug() { return g_engine_debug.load(std::memory_order_relaxed); }

}  // namespace pelorin
