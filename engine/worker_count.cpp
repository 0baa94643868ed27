/*
 * Derives a worker count from physical cores, then caps it by logical processors and by available
 * memory. The short overload collects the running machine's figures and hands them to the long
 * one, which holds the whole rule and touches nothing but its arguments. Both facility queries run
 * through guarded(), so a caught failure costs a warning and leaves that figure at its fallback:
 * the logical count for cores, no cap for memory.
 */
#include "engine/worker_count.h"

#include <algorithm>
#include <cmath>
#include <iostream>
#include <optional>

namespace pelorin {
namespace {

constexpr double kBytesPerGib = 1073741824.0;
constexpr double kPerWorkerGib = 0.5;

// Runs one facility query; a caught kind becomes a warning and no value.
template <typename Query>
auto guarded(Query query, const char* warning, std::ostream& warnings)
    -> std::optional<decltype(query())> {
  try {
    return query();
  } catch (const sysinfo::SystemInfoError& e) {
    warnings << warning << e.what() << '\n';
  } catch (const sysinfo::MissingOperationError& e) {
    warnings << warning << e.what() << '\n';
  } catch (const sysinfo::WrongTypeError& e) {
    warnings << warning << e.what() << '\n';
  }
  return std::nullopt;
}

}  // namespace

int get_max_workers(ImageSize image_size, bool highres) {
  return get_max_workers(image_size, highres, sysinfo::logical_processor_count(),
                         sysinfo::system_info(), std::cerr);
}

int get_max_workers(ImageSize, bool highres, unsigned logical_processors,
                    const sysinfo::SystemInfo* facility, std::ostream& warnings) {
  const long long logical = logical_processors == 0 ? 1 : logical_processors;
  long long physical = logical;
  std::optional<double> avail_gb;
  if (facility) {
    const auto cores = guarded([&] { return sysinfo::query_physical_cores(*facility); },
                               "物理コア数の取得に失敗しました: ", warnings);
    // A query that succeeds but reports no count, or zero, also keeps the logical count.
    if (cores && cores->has_value() && **cores != 0) physical = **cores;
    const auto bytes = guarded([&] { return sysinfo::query_available_memory(*facility); },
                               "利用可能メモリの取得に失敗しました: ", warnings);
    if (bytes) avail_gb = static_cast<double>(*bytes) / kBytesPerGib;
  }
  long long target = highres ? std::max(1LL, physical - 1) : std::max(1LL, physical / 2);
  target = std::min(target, logical);
  if (avail_gb) {
    // Compared as doubles: a huge memory figure must not overflow the integer.
    const double max_by_mem = std::max(1.0, std::floor(*avail_gb / kPerWorkerGib));
    // With 8 physical cores, 16 logical and 2 GiB free, highres gives 7 and memory allows floor(2
    // / 0.5) = 4, so 4 wins.
    if (max_by_mem < static_cast<double>(target)) target = static_cast<long long>(max_by_mem);
  }
  return static_cast<int>(target);
}

}  // namespace pelorin
