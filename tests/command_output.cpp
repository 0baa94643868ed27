/*
 * Runs a command through a shell pipe and gathers its standard output in pieces of up to 511
 * characters, ignoring the exit status.
 */
#include "tests/command_output.h"

#include <cstdio>

namespace pelorin::testing_support {

std::string command_output(const std::string& command) {
  std::string out;
  if (std::FILE* pipe = ::popen(command.c_str(), "r")) {
    char buffer[512];
    while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) out += buffer;
    ::pclose(pipe);
  }
  while (!out.empty() && (out.back() == '\n' || out.back() == ' ')) out.pop_back();
  return out;
}

}  // namespace pelorin::testing_support
