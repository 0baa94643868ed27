// gore_bench: the developers' measuring tool. See bench/README.md.
#include <cstring>
#include <exception>
#include <iostream>

#include "bench/commands.h"
#include "desktop/module_startup.h"
#include "platform/pool/worker_start.h"

int main(int argc, char** argv) {
  const bool worker = pelorin::pool::is_worker_start(argc, argv);
  try {
    pelorin::run_module_startup();
  } catch (const std::exception& e) {
    std::cerr << e.what() << '\n';
    return 1;
  }
  if (worker) return pelorin::pool::run_worker(argc, argv);
  if (argc < 2) {
    std::cerr << "usage: gore_bench info|convert|warp|image|mainroad|png ...\n";
    return 2;
  }
  for (const pelorin::bench::Command& command : pelorin::bench::commands()) {
    if (std::strcmp(argv[1], command.name) == 0) return command.run(argc - 2, argv + 2);
  }
  std::cerr << "gore_bench: unknown command " << argv[1] << '\n';
  return 2;
}
