#include "platform/file/replace_file.h"

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string>

namespace pelorin {

// Interim version: writes in place. The safe replace lands with the image layer.
void replace_file(const std::filesystem::path& path,
                  const std::function<void(std::FILE* stream)>& write) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) {
    throw std::runtime_error(path.string() + ": cannot open for writing: " +
                             std::strerror(errno));
  }
  try {
    write(f);
  } catch (...) {
    std::fclose(f);
    throw;
  }
  if (std::fflush(f) != 0 || std::ferror(f) != 0) {
    const int err = errno;
    std::fclose(f);
    throw std::runtime_error(path.string() + ": write failed: " + std::strerror(err));
  }
  if (std::fclose(f) != 0) {
    throw std::runtime_error(path.string() + ": close failed: " + std::strerror(errno));
  }
}

void replace_file_contents(const std::filesystem::path& path, std::string_view content) {
  replace_file(path, [&](std::FILE* f) {
    if (!content.empty() && std::fwrite(content.data(), 1, content.size(), f) != content.size()) {
      throw std::runtime_error(path.string() + ": write failed: " + std::strerror(errno));
    }
  });
}

}  // namespace pelorin
