/*
 * Feeds hand-written cpuinfo and meminfo texts to the parsers, so those results do not depend on
 * the machine. The last test then queries the running system through the SystemInfo that
 * system_info() returns, where only plausible bounds can be checked.
 */
#include "platform/sysinfo/system_info.h"

#include <gtest/gtest.h>

namespace pelorin::sysinfo {
namespace {

TEST(SystemInfo, CountsDistinctCoresOfEveryPackageInCpuinfo) {
  struct Case {
    const char* cpuinfo;
    std::optional<long long> cores;
  };
  // A core is the pair of physical id and core id. The first text holds four distinct pairs in six
  // entries; counting core ids alone would give 2.
  const Case cases[] = {
      // Two packages of two cores with two threads each.
      {"processor : 0\nphysical id : 0\ncore id : 0\n\n"
       "processor : 1\nphysical id : 0\ncore id : 0\n\n"
       "processor : 2\nphysical id : 0\ncore id : 1\n\n"
       "processor : 3\nphysical id : 1\ncore id : 0\n\n"
       "processor : 4\nphysical id : 1\ncore id : 1\n\n"
       "processor : 5\nphysical id : 1\ncore id : 1\n",
       4},
      {"processor\t: 0\nphysical id\t: 0\ncore id\t\t: 3\n", 1},
      // Some machines (ARM boards, containers) leave the topology out.
      {"processor : 0\nBogoMIPS : 48.00\n\nprocessor : 1\nBogoMIPS : 48.00\n", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(physical_cores_from_cpuinfo(c.cpuinfo), c.cores) << c.cpuinfo;
}

TEST(SystemInfo, ReadsMemAvailableInBytes) {
  EXPECT_EQ(available_memory_from_meminfo("MemTotal:  32 kB\nMemFree: 1 kB\nMemAvailable:   24378836 kB\n"),
            24378836ull * 1024);
  // The entry is missing, not a number, or without its unit; each must throw rather than give a
  // guess.
  for (const char* broken : {"MemTotal: 32 kB\n", "MemAvailable: lots kB\n", "MemAvailable: 12\n"}) {
    EXPECT_THROW(available_memory_from_meminfo(broken), SystemInfoError) << broken;
  }
}

TEST(SystemInfo, ThisMachineAnswersEveryQuery) {
  const unsigned logical = logical_processor_count();
  ASSERT_GE(logical, 1u);
  const SystemInfo* info = system_info();
  ASSERT_NE(info, nullptr);
  const auto cores = query_physical_cores(*info);
  ASSERT_TRUE(cores.has_value());
  EXPECT_GE(*cores, 1);
  EXPECT_LE(*cores, logical);
  EXPECT_GT(query_available_memory(*info), 0u);
  // A default SystemInfo has no operations set, which must raise an error instead of a call
  // through nothing.
  EXPECT_THROW(query_physical_cores(SystemInfo{}), MissingOperationError);
  EXPECT_THROW(query_available_memory(SystemInfo{}), MissingOperationError);
}

}  // namespace
}  // namespace pelorin::sysinfo
