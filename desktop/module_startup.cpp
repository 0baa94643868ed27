#include "desktop/module_startup.h"

#include <stdexcept>
#include <system_error>

namespace pelorin {

std::filesystem::path program_directory() {
  std::error_code ec;
  const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) throw std::runtime_error("cannot find the running executable: " + ec.message());
  return exe.parent_path();
}

void run_module_startup() {
  std::error_code ec;
  const std::filesystem::path dir = program_directory();
  std::filesystem::current_path(dir, ec);
  if (ec) {
    throw std::runtime_error("cannot make " + dir.string() + " the working directory: " +
                             ec.message());
  }
}

}  // namespace pelorin
