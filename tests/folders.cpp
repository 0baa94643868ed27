#include "tests/folders.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <iterator>

namespace pelorin::testing_support {

namespace fs = std::filesystem;

TempDir::TempDir(std::string_view purpose, const fs::path& base) {
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  std::string name = std::string(info->test_suite_name()) + "_" + info->name();
  for (char& c : name) {
    if (c == '/') c = '_';  // parameterised tests are named "Suite/Test/0"
  }
  dir_ = base / ("pelorin_" + std::string(purpose) + "_" + std::to_string(::getpid()) + "_" + name);
  fs::remove_all(dir_);
  fs::create_directories(dir_);
}

TempDir::~TempDir() {
  std::error_code ec;
  fs::permissions(dir_, fs::perms::owner_all, fs::perm_options::add, ec);
  fs::remove_all(dir_, ec);
}

fs::path TempDir::write(const fs::path& relative, std::string_view bytes) const {
  const fs::path path = dir_ / relative;
  std::ofstream(path, std::ios::binary) << bytes;
  return path;
}

std::string TempDir::read(const fs::path& relative) const { return file_bytes(dir_ / relative); }

std::string file_bytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

WorkingDirectory::WorkingDirectory(const fs::path& dir) : old_(fs::current_path()) {
  fs::current_path(dir);
}

WorkingDirectory::~WorkingDirectory() {
  std::error_code ec;
  fs::current_path(old_, ec);
}

}  // namespace pelorin::testing_support
