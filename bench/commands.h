// The subcommands of gore_bench, each in a file of its own.
#pragma once

#include <span>

namespace pelorin::bench {

struct Command {
  const char* name;
  int (*run)(int argc, char** argv);  // argv holds the arguments after the command's name
};

// Every subcommand, in the order of the usage text.
std::span<const Command> commands();

}  // namespace pelorin::bench
