#include "bench/process_sampler.h"

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "platform/pool/worker_start.h"

namespace pelorin::bench {
namespace {

// The figure after `key` in /proc/PID/<file>, in kB (0 when the process has gone).
long proc_kb(const std::string& pid, const char* file, const std::string& key) {
  try {
    std::ifstream in("/proc/" + pid + "/" + file);
    for (std::string word; in >> word;) {
      if (word == key) {
        long kb = 0;
        in >> kb;
        return kb;
      }
      in.ignore(1 << 20, '\n');
    }
  } catch (const std::exception&) {
    // The process ended while it was read.
  }
  return 0;
}

// True once the child runs the worker's own image: until its exec it shares
// this process's memory and its figures are this process's.
bool is_started_worker(const std::string& pid) {
  std::FILE* f = std::fopen(("/proc/" + pid + "/cmdline").c_str(), "rb");
  if (f == nullptr) return false;
  char buffer[4096];
  const std::size_t n = std::fread(buffer, 1, sizeof buffer, f);
  std::fclose(f);
  return std::string(buffer, n).find(pool::kWorkerModeWord) != std::string::npos;
}

// Adds the shared-memory blocks that `pid` holds open or mapped to `blocks`
// (inode to size in kB). Counted by object rather than by mapping, since a
// block that nobody maps (a segment waiting for its worker) has no Pss at all.
void add_shared_blocks(const std::string& pid, std::map<ino_t, long>& blocks) {
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/" + pid + "/fd", ec)) {
    const auto target = std::filesystem::read_symlink(entry.path(), ec);
    if (ec || target.string().find("memfd:pelorin-block") == std::string::npos) continue;
    struct stat st {};
    if (::stat(entry.path().c_str(), &st) == 0) blocks[st.st_ino] = static_cast<long>(st.st_size / 1024);
  }
  try {
    std::ifstream maps("/proc/" + pid + "/maps");
    for (std::string line; std::getline(maps, line);) {
      if (line.find("memfd:pelorin-block") == std::string::npos) continue;
      std::istringstream fields(line);
      std::string range, perms, offset, device;
      ino_t inode = 0;
      fields >> range >> perms >> offset >> device >> inode;
      const std::size_t dash = range.find('-');
      const unsigned long start = std::stoul(range.substr(0, dash), nullptr, 16);
      const unsigned long end = std::stoul(range.substr(dash + 1), nullptr, 16);
      blocks[inode] = std::max(blocks[inode], static_cast<long>((end - start) / 1024));
    }
  } catch (const std::exception&) {
    // The process ended while it was read.
  }
}

}  // namespace

void ProcessSampler::run() {
  const std::string self = std::to_string(::getpid());
  while (!done_) {
    std::vector<std::string> pids{self};
    std::ifstream children("/proc/" + self + "/task/" + self + "/children");
    for (std::string pid; children >> pid;) {
      if (!is_started_worker(pid)) continue;
      pids.push_back(pid);
      worker_peak_kb_ = std::max(worker_peak_kb_.load(), proc_kb(pid, "status", "VmHWM:"));
    }
    if (pss_) {
      long sum = 0;
      std::map<ino_t, long> blocks;
      for (const std::string& pid : pids) {
        sum += proc_kb(pid, "smaps_rollup", "Pss:") - proc_kb(pid, "smaps_rollup", "Pss_Shmem:");
        add_shared_blocks(pid, blocks);
      }
      for (const auto& [inode, kb] : blocks) sum += kb;
      pss_peak_kb_ = std::max(pss_peak_kb_.load(), sum);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

double max_rss_mb(int who) {
  rusage usage{};
  ::getrusage(who, &usage);
  return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

double cpu_seconds(int who) {
  rusage usage{};
  ::getrusage(who, &usage);
  auto s = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
  return s(usage.ru_utime) + s(usage.ru_stime);
}

}  // namespace pelorin::bench
