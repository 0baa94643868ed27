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
#include <vector>

#include "bench/process_sampler.h"
#include "bench/warp_options.h"
#include "engine/gore_conversion.h"
#include "engine/warp_task_codec.h"
#include "engine/worker_count.h"
#include "platform/image/compose.h"
#include "platform/parallel/parallel_for.h"
#include "platform/pool/process_pool.h"
#include "platform/pool/worker_start.h"
#include "bench/bench_clock.h"

namespace pelorin::bench {
namespace {

// One conversion taken apart into its stages, each timed: the cut into
// shared memory (a thread per segment), the pool (worker
// start, transport both ways and the warps), closing it, adopting the gores,
// and correction with assembly. Then every warp again in this process, one at
// a time, for the warping's own cost.
void time_stages(const RgbaImage& image, const WarpOptions& o) {
  const std::vector<int> edges = gore_edges(image.width(), o.gores);
  const std::size_t count = edges.empty() ? 0 : edges.size() - 1;
  auto start = Clock::now();
  std::vector<pool::Payload> tasks(count);
  parallel::parallel_for(
      count, [&](std::size_t i) { tasks[i] = encode_warp_task(image, edges[i], edges[i + 1], o.values); },
      count);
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
    std::vector<double> walls;
    RgbaImage result;
    ProcessSampler sampler(o.pss);
    for (int k = 0; k < o.repeat; ++k) {
      const auto start = Clock::now();
      result = convert_to_curved_gores_symmetric_cv2_parallel(image, o.gores, o.values, o.highres);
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
