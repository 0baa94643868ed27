#include "test_support.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <iterator>

namespace pelorin::testing_support {

namespace fs = std::filesystem;

TempDir::TempDir(std::string_view purpose) {
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  std::string name = std::string(info->test_suite_name()) + "_" + info->name();
  for (char& c : name) {
    if (c == '/') c = '_';  // parameterised tests are named "Suite/Test/0"
  }
  dir_ = fs::temp_directory_path() /
         ("pelorin_" + std::string(purpose) + "_" + std::to_string(::getpid()) + "_" + name);
  fs::remove_all(dir_);
  fs::create_directories(dir_);
}

TempDir::~TempDir() {
  std::error_code ec;
  fs::remove_all(dir_, ec);
}

void TempDir::write(const fs::path& relative, const std::string& bytes) const {
  std::ofstream(dir_ / relative, std::ios::binary) << bytes;
}

std::string TempDir::read(const fs::path& relative) const {
  std::ifstream in(dir_ / relative, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

WorkingDirectory::WorkingDirectory(const fs::path& dir) : old_(fs::current_path()) {
  fs::current_path(dir);
}

WorkingDirectory::~WorkingDirectory() {
  std::error_code ec;
  fs::current_path(old_, ec);
}

RgbaImage solid(int width, int height, Rgb colour) {
  RgbaImage image = RgbaImage::uninitialized(width, height);
  for (std::size_t i = 0; i < image.size_bytes(); i += 4) {
    image.data()[i] = colour.r;
    image.data()[i + 1] = colour.g;
    image.data()[i + 2] = colour.b;
    image.data()[i + 3] = 255;
  }
  return image;
}

}  // namespace pelorin::testing_support
