#include <iostream>

namespace pelorin::bench {

int run_info(int, char**) {
  std::cerr << "gore_bench info: not built yet\n";
  return 1;
}

}  // namespace pelorin::bench
