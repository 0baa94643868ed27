#include "tests/platform/image/png_outcomes.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <stdexcept>

#include "platform/image/image_file.h"
#include "platform/image/png_decode_paths.h"

namespace pelorin::testing_support {
namespace {

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

File open(const std::filesystem::path& path) {
  File file(std::fopen(path.c_str(), "rb"));
  if (!file) throw std::runtime_error(path.string() + ": cannot open");
  return file;
}

}  // namespace

DecodeOutcome decode_publicly(const std::filesystem::path& path) {
  try {
    return {decode_image_file(path).to_rgba(), ""};
  } catch (const std::runtime_error& e) {
    return {std::nullopt, e.what()};
  }
}

DecodeOutcome decode_with_libpng_only(const std::filesystem::path& path) {
  const File file = open(path);
  try {
    return {decode_png_with_libpng(file.get(), path.string()), ""};
  } catch (const std::runtime_error& e) {
    return {std::nullopt, e.what()};
  }
}

std::optional<RgbaImage> decode_fast_only(const std::filesystem::path& path) {
  const File file = open(path);
  try {
    return decode_png_fast_only(file.get(), path.string());
  } catch (const std::runtime_error&) {
    return std::nullopt;
  }
}

bool same_pixels(const RgbaImage& a, const RgbaImage& b) {
  return a.width() == b.width() && a.height() == b.height() &&
         std::memcmp(a.data(), b.data(), a.size_bytes()) == 0;
}

void expect_same_outcome(const DecodeOutcome& got, const DecodeOutcome& want) {
  EXPECT_EQ(got.error, want.error);
  ASSERT_EQ(got.image.has_value(), want.image.has_value());
  if (got.image) {
    EXPECT_TRUE(same_pixels(*got.image, *want.image)) << "the pixels differ";
  }
}

}  // namespace pelorin::testing_support
