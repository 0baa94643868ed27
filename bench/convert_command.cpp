// gore_bench convert: the engine entry on a file or a synthetic picture, with
// its wall time and the peak memory of the caller and of its workers.
#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <sstream>
#include <exception>
#include <fstream>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

#include "bench/warp_options.h"
#include "engine/gore_conversion.h"
#include "engine/warp_task_codec.h"
#include "engine/worker_count.h"
#include "platform/image/compose.h"
#include "platform/pool/process_pool.h"
#include "platform/pool/worker_start.h"

namespace pelorin::bench {
namespace {

using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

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

// Watches this process's children until stopped: the largest peak resident
// size among them and, when asked, the largest total memory of this process
// and its children: their proportional set sizes without shared memory, plus
// every shared-memory block once.
// A worker's own rusage cannot serve: a child started by vfork-style spawn
// inherits its parent's peak before it execs.
class ProcessSampler {
 public:
  explicit ProcessSampler(bool pss) : pss_(pss), thread_([this] { run(); }) {}
  ~ProcessSampler() { stop(); }
  void stop() {
    done_ = true;
    if (thread_.joinable()) thread_.join();
  }
  double worker_peak_mb() const { return static_cast<double>(worker_peak_kb_) / 1024.0; }
  double pss_peak_mb() const { return static_cast<double>(pss_peak_kb_) / 1024.0; }

 private:
  void run() {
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
  const bool pss_;
  std::atomic<bool> done_{false};
  std::atomic<long> worker_peak_kb_{0};
  std::atomic<long> pss_peak_kb_{0};
  std::thread thread_;
};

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

// One conversion taken apart into its stages, each timed: the cut into
// shared memory (a thread per segment, as the entry does), the pool (worker
// start, transport both ways and the warps), closing it, adopting the gores,
// and correction with assembly. Then every warp again in this process, one at
// a time, for the warping's own cost.
void time_stages(const RgbaImage& image, const WarpOptions& o) {
  const std::vector<int> edges = gore_edges(image.width(), o.gores);
  const std::size_t count = edges.empty() ? 0 : edges.size() - 1;
  auto start = Clock::now();
  std::vector<pool::Payload> tasks(count);
  {
    std::vector<std::thread> cutters;
    for (std::size_t i = 0; i < count; ++i) {
      cutters.emplace_back([&, i] { tasks[i] = encode_warp_task(image, edges[i], edges[i + 1], o.values); });
    }
    for (std::thread& t : cutters) t.join();
  }
  std::cout << "stage_cut_s=" << seconds_since(start) << '\n';
  const double cpu_before = cpu_seconds(RUSAGE_CHILDREN);
  start = Clock::now();
  std::vector<pool::Payload> results;
  {
    pool::ProcessPool pool(get_max_workers({image.width(), image.height()}, o.highres));
    results = pool.map(kWarpTaskName, count, [&](std::size_t i) { return std::move(tasks[i]); });
    std::cout << "stage_pool_s=" << seconds_since(start) << '\n';
    start = Clock::now();
    pool.close();
    std::cout << "stage_close_s=" << seconds_since(start) << '\n';
  }
  std::cout << "stage_worker_cpu_s=" << cpu_seconds(RUSAGE_CHILDREN) - cpu_before << '\n';
  start = Clock::now();
  std::vector<RgbaImage> gores;
  std::vector<int> widths;
  for (pool::Payload& r : results) {
    gores.push_back(decode_gore(std::move(r)));
    widths.push_back(gores.back().width());
  }
  std::cout << "stage_adopt_s=" << seconds_since(start) << '\n';
  const WidthCorrection correction = correct_widths(widths, image.width());
  start = Clock::now();
  const RgbaImage result = assemble_gores(std::move(gores), correction.widths, image.width(), image.height());
  std::cout << "stage_correct_assemble_s=" << seconds_since(start) << '\n';

  double warp_sum = 0.0;
  double warp_max = 0.0;
  for (std::size_t i = 0; i < count; ++i) {
    RgbaImage segment = crop(image, edges[i], 0, edges[i + 1], image.height());
    const auto warp_start = Clock::now();
    const RgbaImage gore = _warp_worker({std::move(segment), o.values});
    const double s = seconds_since(warp_start);
    warp_sum += s;
    warp_max = std::max(warp_max, s);
  }
  std::cout << "stage_warp_serial_sum_s=" << warp_sum << '\n'
            << "stage_warp_slowest_gore_s=" << warp_max << '\n';
}

}  // namespace

int run_convert(int argc, char** argv) {
  try {
    const WarpOptions o = parse_warp_options(argc, argv);
    const RgbaImage image = load_input(o);
    const WarpValues& v = o.values;
    std::vector<double> walls;
    RgbaImage result;
    ProcessSampler sampler(o.pss);
    for (int k = 0; k < o.repeat; ++k) {
      const auto start = Clock::now();
      result = convert_to_curved_gores_symmetric_cv2_parallel(
          image, o.gores, v.mode, v.strength, v.bias, v.p1, v.p2, v.flat_center, v.slope_width,
          v.min_row_width, v.invert, v.frequency, v.f_top, v.f_bottom, o.highres);
      walls.push_back(seconds_since(start));
      std::cout << "wall_s=" << walls.back() << '\n';
    }
    sampler.stop();
    std::cout << "peak_rss_parent_mb=" << max_rss_mb(RUSAGE_SELF) << '\n'
              << "peak_rss_worker_mb=" << sampler.worker_peak_mb() << '\n';
    if (o.repeat > 1) {
      std::sort(walls.begin(), walls.end());
      std::cout << "wall_s_median=" << walls[walls.size() / 2] << '\n';
    }
    std::cout << "worker_cpu_s=" << cpu_seconds(RUSAGE_CHILDREN) / o.repeat << '\n';
    if (o.pss) std::cout << "peak_pss_sum_mb=" << sampler.pss_peak_mb() << '\n';
    if (o.stages) time_stages(image, o);
    save_output(o, result);
  } catch (const std::exception& e) {
    std::cerr << "gore_bench convert: " << e.what() << '\n';
    return 1;
  }
  return 0;
}

}  // namespace pelorin::bench
