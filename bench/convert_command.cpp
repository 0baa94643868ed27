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

#include "bench/process_sampler.h"
#include "bench/warp_options.h"
#include "engine/gore_conversion.h"
#include "engine/warp_task_codec.h"
#include "platform/pool/worker_start.h"

namespace pelorin::bench {
namespace {

using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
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
