// An 8-bit RGB picture without alpha, rows top to bottom without padding: what
// a JPEG holds. Move-only like RgbaImage, for the same reason.
//
// Threads: a plain value. Errors: std::length_error for a size whose byte
// count would overflow, std::bad_alloc when the memory cannot be had.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace pelorin {

class RgbImage {
 public:
  static constexpr int kChannels = 3;

  RgbImage() = default;
  // Every channel 0. REQUIRES: width >= 0, height >= 0.
  RgbImage(int width, int height);
  static RgbImage uninitialized(int width, int height);

  RgbImage(RgbImage&&) noexcept = default;
  RgbImage& operator=(RgbImage&&) noexcept = default;
  RgbImage(const RgbImage&) = delete;
  RgbImage& operator=(const RgbImage&) = delete;

  int width() const { return width_; }
  int height() const { return height_; }
  std::size_t stride() const { return static_cast<std::size_t>(width_) * kChannels; }
  std::size_t size_bytes() const { return stride() * static_cast<std::size_t>(height_); }
  std::uint8_t* data() { return pixels_.get(); }
  const std::uint8_t* data() const { return pixels_.get(); }
  const std::uint8_t* row(int y) const { return data() + stride() * static_cast<std::size_t>(y); }

 private:
  RgbImage(int width, int height, bool zero);

  int width_ = 0;
  int height_ = 0;
  std::unique_ptr<std::uint8_t[]> pixels_;
};

}  // namespace pelorin
