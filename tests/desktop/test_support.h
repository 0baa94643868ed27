// Helpers that the desktop tests share: private folders and plain pictures.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "platform/image/rgba_image.h"

namespace pelorin::testing_support {

// A fresh, empty folder under the system's temporary folder, named
// "pelorin_<purpose>_<process id>_<test suite>_<test>" so that test processes
// running side by side never share one; removed with its content when
// destroyed.
class TempDir {
 public:
  explicit TempDir(std::string_view purpose);
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return dir_; }
  // Writes `bytes` to the file `relative` in the folder, replacing it.
  void write(const std::filesystem::path& relative, const std::string& bytes) const;
  // The bytes of the file `relative` in the folder; "" when it cannot be read.
  std::string read(const std::filesystem::path& relative) const;

 private:
  std::filesystem::path dir_;
};

// Makes `dir` the working directory for its own life, and the earlier one
// again when destroyed.
class WorkingDirectory {
 public:
  explicit WorkingDirectory(const std::filesystem::path& dir);
  ~WorkingDirectory();
  WorkingDirectory(const WorkingDirectory&) = delete;
  WorkingDirectory& operator=(const WorkingDirectory&) = delete;

 private:
  std::filesystem::path old_;
};

struct Rgb {
  std::uint8_t r, g, b;
};

// An opaque picture of one colour.
RgbaImage solid(int width, int height, Rgb colour);

}  // namespace pelorin::testing_support
