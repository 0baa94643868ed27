// gore_bench warp: the row warper alone, on the whole input as one segment,
// in this process.
#include <chrono>
#include <exception>
#include <iostream>

#include "bench/warp_options.h"
#include "engine/row_warper.h"
#include "bench/bench_clock.h"

namespace pelorin::bench {

int run_warp(int argc, char** argv) {
  try {
    const WarpOptions o = parse_warp_options(argc, argv);
    const RgbaImage image = load_input(o);
    const auto start = Clock::now();
    const RgbaImage gore = warp_to_gore_symmetric_cv2(image, o.values);
    std::cout << "wall_s="
              << seconds_since(start)
              << '\n'
              << "gore_width=" << gore.width() << '\n';
    save_output(o, gore);
  } catch (const std::exception& e) {
    std::cerr << "gore_bench warp: " << e.what() << '\n';
    return 1;
  }
  return 0;
}

}  // namespace pelorin::bench
