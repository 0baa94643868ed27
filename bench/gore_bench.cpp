// gore_bench: the developers' measuring tool. See bench/README.md.
#include <cstring>
#include <iostream>
#include <optional>

#include "bench/commands.h"
#include "desktop/module_startup.h"

int main(int argc, char** argv) {
  if (const std::optional<int> status = pelorin::start_process(argc, argv)) return *status;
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
