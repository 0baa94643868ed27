// Runs a shell command line made of fixed words and test paths (never
// outside input) and gives what it printed, trailing blanks and line breaks
// removed; empty when it could not be started.
#pragma once

#include <string>

namespace pelorin::testing_support {

std::string command_output(const std::string& command);

}  // namespace pelorin::testing_support
