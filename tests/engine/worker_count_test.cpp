/*
 * Checks how many workers get_max_workers allows for preview and full-size rendering, given a
 * logical processor count and a SystemInfo whose two callbacks report physical cores and available
 * memory. Most tests pass made-up callbacks, so the results don't depend on the host, and a string
 * stream that captures the warnings. They cover usable figures, failures that are warned about and
 * replaced by a fallback, and an operating system error that reaches the caller. The last test
 * uses the real machine and can therefore check only bounds.
 */
#include "engine/worker_count.h"

#include <gtest/gtest.h>

#include <sstream>
#include <system_error>

namespace pelorin {
namespace {

using sysinfo::SystemInfo;

constexpr std::uint64_t kGib = 1073741824ull;

// The callbacks capture by value, so they stay valid after the arguments are gone.
SystemInfo machine(std::optional<long long> cores, std::uint64_t memory) {
  return {[=] { return cores; }, [=] { return memory; }};
}

TEST(GetMaxWorkers, FollowsCoresAndMemory) {
  struct Case {
    unsigned logical;
    std::optional<SystemInfo> facility;
    int preview;
    int full;
  };
  // The figures fit half the physical cores for a preview and one fewer than all for a full
  // render, both capped at one worker per half GiB and never below 1. With 8 cores and 2.9 GiB, a
  // preview gets 4, and a full render gets min(7, floor(5.8)) = 5. A core count of zero or nullopt
  // falls back to the logical count, so 12 gives 6 and 11.
  const Case cases[] = {
      {8, machine(4, 16 * kGib), 2, 3},
      {16, machine(8, static_cast<std::uint64_t>(2.9 * kGib)), 4, 5},
      {12, machine(0, 64 * kGib), 6, 11},
      {12, machine(std::nullopt, 64 * kGib), 6, 11},
      {8, std::nullopt, 4, 7},
      {1, std::nullopt, 1, 1},
      {0, machine(64, 64 * kGib), 1, 1},
      {0, std::nullopt, 1, 1},
      {8, machine(4, static_cast<std::uint64_t>(0.3 * kGib)), 1, 1},
      {4, machine(2, static_cast<std::uint64_t>(1.2 * kGib)), 1, 1},
      {6, machine(6, 0), 1, 1},
      {128, machine(64, 64 * kGib), 32, 63},
      {62, machine(63, 31 * kGib), 31, 62},
      {63, std::nullopt, 31, 62},
      {124, std::nullopt, 62, 123},
  };
  for (const Case& c : cases) {
    const SystemInfo* facility = c.facility ? &*c.facility : nullptr;
    // The expected counts are the same for all three sizes, even 0 x 0: the image size must not
    // affect the result.
    for (const ImageSize size : {ImageSize{960, 480}, ImageSize{21600, 10800}, ImageSize{0, 0}}) {
      std::ostringstream warnings;
      EXPECT_EQ(get_max_workers(size, false, c.logical, facility, warnings), c.preview)
          << "logical " << c.logical;
      EXPECT_EQ(get_max_workers(size, true, c.logical, facility, warnings), c.full)
          << "logical " << c.logical;
      // Falling back because a count is zero or absent is silent; only a thrown error or a missing
      // callback warns.
      EXPECT_EQ(warnings.str(), "");
    }
  }
}

TEST(GetMaxWorkers, WarnsAndFallsBackForTheCaughtKinds) {
  const std::string cores_warning = "物理コア数の取得に失敗しました: ";
  const std::string memory_warning = "利用可能メモリの取得に失敗しました: ";
  SystemInfo own_error_on_cores = machine(4, 1 * kGib);
  own_error_on_cores.physical_cores = []() -> std::optional<long long> {
    throw sysinfo::SystemInfoError("no topology");
  };
  SystemInfo lacks_memory = machine(4, 0);
  // An empty callback is handled like a failed query: it warns, and the cores alone decide, giving
  // 4 - 1 = 3.
  lacks_memory.available_memory = nullptr;
  SystemInfo both_fail;
  both_fail.physical_cores = []() -> std::optional<long long> {
    throw sysinfo::WrongTypeError("core count is not a number");
  };
  struct Case {
    const char* name;
    const SystemInfo* facility;
    int full;
    std::string warnings;
  };
  const Case cases[] = {
      // physical stays 8; memory still limits to floor(1 / 0.5) = 2
      {"own error on cores", &own_error_on_cores, 2, cores_warning + "no topology\n"},
      {"memory lacking", &lacks_memory, 3,
       memory_warning + "system information has no available memory figure\n"},
      {"both fail", &both_fail, 7,
       cores_warning + "core count is not a number\n" + memory_warning +
           "system information has no available memory figure\n"},
  };
  for (const Case& c : cases) {
    std::ostringstream warnings;
    EXPECT_EQ(get_max_workers({960, 480}, true, 8, c.facility, warnings), c.full) << c.name;
    EXPECT_EQ(warnings.str(), c.warnings) << c.name;
  }
}

// Cores are queried first, so a std::system_error there must leave before the memory callback runs
// and before any warning is written.
TEST(GetMaxWorkers, PassesOnAnOperatingSystemErrorWithoutAskingForMemory) {
  bool memory_asked = false;
  SystemInfo failing;
  failing.physical_cores = []() -> std::optional<long long> {
    throw std::system_error(EIO, std::generic_category(), "cpu topology");
  };
  failing.available_memory = [&]() -> std::uint64_t {
    memory_asked = true;
    return kGib;
  };
  std::ostringstream warnings;
  EXPECT_THROW(get_max_workers({1, 1}, false, 8, &failing, warnings), std::system_error);
  EXPECT_FALSE(memory_asked);
  EXPECT_EQ(warnings.str(), "");
}

TEST(GetMaxWorkers, OnThisMachineStaysWithinTheLogicalProcessors) {
  const int preview = get_max_workers({960, 480});
  EXPECT_GE(preview, 1);
  // The processor count may be reported as 0, while the result is at least 1, hence the max.
  EXPECT_LE(preview, static_cast<int>(std::max(1u, sysinfo::logical_processor_count())));
  EXPECT_GE(get_max_workers({960, 480}, true), preview);
}

}  // namespace
}  // namespace pelorin
