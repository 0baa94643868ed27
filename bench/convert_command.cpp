// gore_bench convert: the engine entry on a file or a synthetic picture, with
// its wall time and the peak memory of the caller and of its workers.
#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <dirent.h>
#include <exception>
#include <fstream>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

#include "bench/warp_options.h"
#include "engine/gore_conversion.h"
#include "engine/warp_task_codec.h"

namespace pelorin::bench {
namespace {

using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// Pss of one process in kB (0 when it has gone).
long pss_kb(const std::string& pid) {
  std::ifstream in("/proc/" + pid + "/smaps_rollup");
  for (std::string key; in >> key;) {
    if (key == "Pss:") {
      long kb = 0;
      in >> kb;
      return kb;
    }
    in.ignore(1 << 20, '\n');
  }
  return 0;
}

// The summed Pss of this process and its children, sampled until stopped.
class PssSampler {
 public:
  PssSampler() : thread_([this] { run(); }) {}
  ~PssSampler() { stop(); }
  void stop() {
    done_ = true;
    if (thread_.joinable()) thread_.join();
  }
  double peak_mb() const { return static_cast<double>(peak_kb_) / 1024.0; }

 private:
  void run() {
    const std::string self = std::to_string(::getpid());
    while (!done_) {
      long sum = pss_kb(self);
      std::ifstream children("/proc/" + self + "/task/" + self + "/children");
      for (std::string pid; children >> pid;) sum += pss_kb(pid);
      peak_kb_ = std::max(peak_kb_.load(), sum);
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  }
  std::atomic<bool> done_{false};
  std::atomic<long> peak_kb_{0};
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

// The stages of one conversion timed one by one, in this process: the cut
// into shared memory, every warp on one core, and correction with assembly.
void time_stages(const RgbaImage& image, const WarpOptions& o) {
  const std::vector<int> edges = gore_edges(image.width(), o.gores);
  auto start = Clock::now();
  std::vector<pool::Payload> tasks;
  for (int i = 0; i < o.gores; ++i) tasks.push_back(encode_warp_task(image, edges[i], edges[i + 1], o.values));
  std::cout << "stage_cut_s=" << seconds_since(start) << '\n';
  tasks.clear();
  start = Clock::now();
  std::vector<RgbaImage> gores;
  std::vector<int> widths;
  for (int i = 0; i < o.gores; ++i) {
    RgbaImage segment = RgbaImage::uninitialized(edges[i + 1] - edges[i], image.height());
    for (int y = 0; y < image.height(); ++y) {
      std::copy_n(image.pixel(edges[i], y), segment.stride(), segment.row(y));
    }
    const auto warp_start = Clock::now();
    gores.push_back(_warp_worker({std::move(segment), o.values}));
    widths.push_back(gores.back().width());
    std::cout << "stage_warp_gore" << i << "_s=" << seconds_since(warp_start) << '\n';
  }
  std::cout << "stage_warp_serial_s=" << seconds_since(start) << '\n';
  const WidthCorrection correction = correct_widths(widths, image.width());
  start = Clock::now();
  const RgbaImage result = assemble_gores(std::move(gores), correction.widths, image.width(), image.height());
  std::cout << "stage_correct_assemble_s=" << seconds_since(start) << '\n';
}

}  // namespace

int run_convert(int argc, char** argv) {
  try {
    const WarpOptions o = parse_warp_options(argc, argv);
    const RgbaImage image = load_input(o);
    const WarpValues& v = o.values;
    std::vector<double> walls;
    RgbaImage result;
    std::optional<PssSampler> sampler;
    if (o.pss) sampler.emplace();
    for (int k = 0; k < o.repeat; ++k) {
      const auto start = Clock::now();
      result = convert_to_curved_gores_symmetric_cv2_parallel(
          image, o.gores, v.mode, v.strength, v.bias, v.p1, v.p2, v.flat_center, v.slope_width,
          v.min_row_width, v.invert, v.frequency, v.f_top, v.f_bottom, o.highres);
      walls.push_back(seconds_since(start));
      std::cout << "wall_s=" << walls.back() << '\n';
    }
    if (sampler) sampler->stop();
    std::cout << "peak_rss_parent_mb=" << max_rss_mb(RUSAGE_SELF) << '\n'
              << "peak_rss_worker_mb=" << max_rss_mb(RUSAGE_CHILDREN) << '\n';
    if (o.repeat > 1) {
      std::sort(walls.begin(), walls.end());
      std::cout << "wall_s_median=" << walls[walls.size() / 2] << '\n';
    }
    std::cout << "worker_cpu_s=" << cpu_seconds(RUSAGE_CHILDREN) / o.repeat << '\n';
    if (sampler) std::cout << "peak_pss_sum_mb=" << sampler->peak_mb() << '\n';
    if (o.stages) time_stages(image, o);
    save_output(o, result);
  } catch (const std::exception& e) {
    std::cerr << "gore_bench convert: " << e.what() << '\n';
    return 1;
  }
  return 0;
}

}  // namespace pelorin::bench
