#include "bench/commands.h"

namespace pelorin::bench {

int run_info(int argc, char** argv);

namespace {
const Command kCommands[] = {
    {"info", run_info},
};
}  // namespace

std::span<const Command> commands() { return kCommands; }

}  // namespace pelorin::bench
