#include "bench/commands.h"

namespace pelorin::bench {

int run_info(int argc, char** argv);
int run_convert(int argc, char** argv);
int run_warp(int argc, char** argv);
int run_image_bench(int argc, char** argv);
int run_main_road(int argc, char** argv);
int run_png(int argc, char** argv);

namespace {
const Command kCommands[] = {
    {"info", run_info},
    {"convert", run_convert},
    {"warp", run_warp},
    {"image", run_image_bench},
    {"mainroad", run_main_road},
    {"png", run_png},
};
}  // namespace

std::span<const Command> commands() { return kCommands; }

}  // namespace pelorin::bench
