// What the machine tells about its processors and its memory.
//
// Two sources: the operating system's count of logical processors, which is
// always there (0 when it reports none), and the system-information facility,
// which may be absent altogether and whose queries may fail.
//
// The facility is a plain record of query functions so that tests can hand the
// worker-count rule any machine they like. An operation the facility lacks is
// an empty function; asking for it throws MissingOperationError.
//
// Errors of the facility's queries, in the kinds that callers tell apart:
//   - SystemInfoError: the facility's own error (the common base of what it raises);
//   - MissingOperationError: the facility lacks the operation asked for;
//   - WrongTypeError: the facility answered with something that is not a number;
//   - std::system_error: the operating system failed; passed on untouched.
// Threads: the functions keep no state; the Linux facility may be queried from
// any thread.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string_view>

namespace pelorin::sysinfo {

class SystemInfoError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class MissingOperationError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class WrongTypeError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct SystemInfo {
  // Number of physical cores; no value when the facility cannot tell.
  std::function<std::optional<long long>()> physical_cores;
  // Available physical memory in bytes.
  std::function<std::uint64_t()> available_memory;
};

// The two queries, throwing MissingOperationError for an empty function.
std::optional<long long> query_physical_cores(const SystemInfo& info);
std::uint64_t query_available_memory(const SystemInfo& info);

// The operating system's count of logical processors; 0 when unreported.
unsigned logical_processor_count();

// The facility of this machine, or null when it cannot be had. Never throws.
const SystemInfo* system_info();

// The Linux facility: physical cores as distinct (package, core) pairs from the
// sysfs CPU topology, else from /proc/cpuinfo; memory from /proc/meminfo's
// MemAvailable (std::system_error when the file cannot be read,
// SystemInfoError when it has no such line).
SystemInfo linux_system_info();

// The parsers behind it, for tests: distinct ("physical id", "core id") pairs of
// a /proc/cpuinfo text (no value when it has none), and MemAvailable of a
// /proc/meminfo text in bytes (SystemInfoError when it is missing or malformed).
std::optional<long long> physical_cores_from_cpuinfo(std::string_view cpuinfo);
std::uint64_t available_memory_from_meminfo(std::string_view meminfo);

}  // namespace pelorin::sysinfo
