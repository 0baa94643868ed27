/*
 * Finds out how many physical cores a Linux machine has and how much memory is available by
 * parsing text the kernel publishes. linux_system_info packs the two readers into a SystemInfo
 * record, and the query functions check that a member is not empty before calling it. For cores,
 * sysfs is tried first and /proc/cpuinfo is read only when sysfs gives no count. The /proc parsers
 * take plain text and open no files; the logical processor count comes from sysconf, outside the
 * record.
 */
#include "platform/sysinfo/system_info.h"

#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <system_error>
#include <utility>

namespace pelorin::sysinfo {
namespace {

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

// The whole trimmed text must be one decimal number: "12" gives 12, while "12 kB", an empty text
// or a number too large for long long gives no value. A minus sign is accepted, so a caller that
// needs a non-negative number must check for it.
std::optional<long long> parse_integer(std::string_view s) {
  s = trim(s);
  long long value = 0;
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
  if (ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
  return value;
}

// The whole text of a file; no value when it cannot be opened.
std::optional<std::string> read_text(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream text;
  text << in.rdbuf();
  return std::move(text).str();
}

std::optional<long long> physical_cores_from_sysfs() {
  const std::filesystem::path root = "/sys/devices/system/cpu";
  std::error_code ec;
  std::set<std::pair<long long, long long>> cores;
  for (const auto& entry : std::filesystem::directory_iterator(root, ec)) {
    const std::string name = entry.path().filename().string();
    // The length test rejects a bare "cpu", which the digit search alone would let through; the
    // digit search drops neighbours such as "cpufreq".
    if (name.size() < 4 || name.compare(0, 3, "cpu") != 0 ||
        name.find_first_not_of("0123456789", 3) != std::string::npos) {
      continue;
    }
    const auto package = read_text(entry.path() / "topology" / "physical_package_id");
    const auto core = read_text(entry.path() / "topology" / "core_id");
    if (!package || !core) continue;
    const auto p = parse_integer(*package);
    const auto c = parse_integer(*core);
    if (p && c) cores.emplace(*p, *c);
  }
  // A directory that cannot be opened sets ec and the loop runs zero times.
  if (ec || cores.empty()) return std::nullopt;
  return static_cast<long long>(cores.size());
}

}  // namespace

std::optional<long long> query_physical_cores(const SystemInfo& info) {
  if (!info.physical_cores) {
    throw MissingOperationError("system information has no physical core count");
  }
  return info.physical_cores();
}

std::uint64_t query_available_memory(const SystemInfo& info) {
  if (!info.available_memory) {
    throw MissingOperationError("system information has no available memory figure");
  }
  return info.available_memory();
}

unsigned logical_processor_count() {
  const long online = ::sysconf(_SC_NPROCESSORS_ONLN);
  return online > 0 ? static_cast<unsigned>(online) : 0;
}

// Blank lines separate the blocks, one per logical processor. The set counts the hardware threads
// of one core once and keeps equal core ids of different packages apart: eight blocks naming
// packages 0 and 1 with cores 0 and 1, each pair twice, give 4.
std::optional<long long> physical_cores_from_cpuinfo(std::string_view cpuinfo) {
  std::set<std::pair<long long, long long>> cores;
  // -1: the block has not named it (ids are never negative).
  long long package = -1;
  long long core = -1;
  auto finish_block = [&] {
    if (package >= 0 && core >= 0) cores.emplace(package, core);
    package = core = -1;
  };
  while (!cpuinfo.empty()) {
    const std::size_t end = cpuinfo.find('\n');
    const std::string_view line = cpuinfo.substr(0, end);
    cpuinfo.remove_prefix(end == std::string_view::npos ? cpuinfo.size() : end + 1);
    if (trim(line).empty()) {
      finish_block();
      continue;
    }
    const std::size_t colon = line.find(':');
    if (colon == std::string_view::npos) continue;
    const std::string_view key = trim(line.substr(0, colon));
    // An id that does not parse becomes -1 again, so finish_block leaves the block out.
    if (key == "physical id") package = parse_integer(line.substr(colon + 1)).value_or(-1);
    if (key == "core id") core = parse_integer(line.substr(colon + 1)).value_or(-1);
  }
  // The last block may end without a blank line. After a blank line both ids are already -1 and
  // this adds nothing.
  finish_block();
  if (cores.empty()) return std::nullopt;
  return static_cast<long long>(cores.size());
}

std::uint64_t available_memory_from_meminfo(std::string_view meminfo) {
  constexpr std::string_view kKey = "MemAvailable:";
  std::size_t at = 0;
  // The position is at the start of a line on each pass, so the key never matches in the middle of
  // one.
  while (at < meminfo.size() && meminfo.compare(at, kKey.size(), kKey) != 0) {
    const std::size_t end = meminfo.find('\n', at);
    at = end == std::string_view::npos ? meminfo.size() : end + 1;
  }
  if (at >= meminfo.size()) throw SystemInfoError("/proc/meminfo has no MemAvailable line");
  std::string_view value = meminfo.substr(at + kKey.size());
  value = value.substr(0, value.find('\n'));
  value = trim(value);
  // The minimum of three characters keeps size() - 2 from wrapping around and leaves at least one
  // character for the number.
  if (value.size() < 3 || value.substr(value.size() - 2) != "kB") {
    throw SystemInfoError("/proc/meminfo: MemAvailable is not given in kB");
  }
  const auto kib = parse_integer(value.substr(0, value.size() - 2));
  if (!kib || *kib < 0) throw SystemInfoError("/proc/meminfo: MemAvailable is not a number");
  // "MemAvailable:   2048 kB" arrives here as 2048 and returns 2097152.
  return static_cast<std::uint64_t>(*kib) * 1024u;
}

SystemInfo linux_system_info() {
  SystemInfo info;
  info.physical_cores = []() -> std::optional<long long> {
    if (auto cores = physical_cores_from_sysfs()) return cores;
    const auto cpuinfo = read_text("/proc/cpuinfo");
    if (!cpuinfo) return std::nullopt;
    return physical_cores_from_cpuinfo(*cpuinfo);
  };
  info.available_memory = []() -> std::uint64_t {
    std::ifstream in("/proc/meminfo", std::ios::binary);
    if (!in) throw std::system_error(errno, std::generic_category(), "cannot read /proc/meminfo");
    std::ostringstream text;
    text << in.rdbuf();
    return available_memory_from_meminfo(text.str());
  };
  return info;
}

// The record is built once, on the first call, and lives until the process ends, so callers must
// not delete it. The figures are not cached: each query reads the files again.
const SystemInfo* system_info() {
  static const SystemInfo info = linux_system_info();
  return &info;
}

}  // namespace pelorin::sysinfo
