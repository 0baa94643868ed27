// Folders that tests of every layer share: a private temporary folder and a
// working directory held for a while.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace pelorin::testing_support {

// A fresh, empty folder under `base` (the system's temporary folder unless
// given), named "pelorin_<purpose>_<process id>_<test suite>_<test>" so that
// test processes running side by side never share one; removed with its
// content when destroyed, even where a test took the owner's permissions
// away.
class TempDir {
 public:
  explicit TempDir(std::string_view purpose,
                   const std::filesystem::path& base = std::filesystem::temp_directory_path());
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return dir_; }
  // Writes `bytes` to the file `relative` in the folder, replacing it; its path.
  std::filesystem::path write(const std::filesystem::path& relative,
                              std::string_view bytes) const;
  // The bytes of the file `relative` in the folder; "" when it cannot be read.
  std::string read(const std::filesystem::path& relative) const;

 private:
  std::filesystem::path dir_;
};

// The bytes of the file at `path`; "" when it cannot be read.
std::string file_bytes(const std::filesystem::path& path);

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

}  // namespace pelorin::testing_support
