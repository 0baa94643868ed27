#include "platform/image/rgba_image.h"

#include <sys/mman.h>

#include <cstdlib>
#include <limits>
#include <new>
#include <stdexcept>
#include <string>
#include <utility>

#include "platform/image/image_view.h"

namespace pelorin {
namespace {

void free_pixels(std::uint8_t* pixels, std::size_t, void*) { std::free(pixels); }

void unmap_pixels(std::uint8_t* pixels, std::size_t bytes, void*) { ::munmap(pixels, bytes); }

// From this size on, pixels get a mapping of their own that may use huge
// pages: a 21600 x 10800 map then costs some 450 page faults instead of
// 230000, which is a good part of decoding or resampling it.
constexpr std::size_t kHugePageThreshold = std::size_t{16} << 20;

// Fresh anonymous memory, zero-filled by the kernel; null when it cannot be had.
std::uint8_t* map_pixels(std::size_t bytes) {
  void* p = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (p == MAP_FAILED) return nullptr;
  ::madvise(p, bytes, MADV_HUGEPAGE);  // a hint; without it the memory is merely slower
  return static_cast<std::uint8_t*>(p);
}

}  // namespace

std::size_t RgbaImage::byte_count(int width, int height) {
  if (width < 0 || height < 0) {
    throw std::length_error("image size " + std::to_string(width) + " x " +
                            std::to_string(height) + " is negative");
  }
  const auto w = static_cast<std::size_t>(width);
  const auto h = static_cast<std::size_t>(height);
  constexpr std::size_t kMax = std::numeric_limits<std::size_t>::max();
  if (w != 0 && h > kMax / kChannels / w) {
    throw std::length_error("image size " + std::to_string(width) + " x " +
                            std::to_string(height) + " is too large");
  }
  return w * h * kChannels;
}

RgbaImage::RgbaImage(int width, int height) : RgbaImage(width, height, Fill::kZero) {}

RgbaImage::RgbaImage(int width, int height, Fill fill) {
  const std::size_t bytes = byte_count(width, height);
  width_ = width;
  height_ = height;
  if (bytes == 0) return;
  if (bytes >= kHugePageThreshold) {
    pixels_ = map_pixels(bytes);
    if (pixels_ == nullptr) throw std::bad_alloc();
    release_ = unmap_pixels;
    return;
  }
  // calloc hands large blocks out as fresh zero pages, which is far cheaper
  // than malloc followed by memset on a 21600 x 10800 canvas.
  void* p = fill == Fill::kZero ? std::calloc(bytes, 1) : std::malloc(bytes);
  if (p == nullptr) throw std::bad_alloc();
  pixels_ = static_cast<std::uint8_t*>(p);
  release_ = free_pixels;
}

RgbaImage RgbaImage::uninitialized(int width, int height) {
  return RgbaImage(width, height, Fill::kNone);
}

RgbaImage RgbaImage::adopt(int width, int height, std::uint8_t* pixels, Releaser release,
                           void* context) {
  byte_count(width, height);
  RgbaImage image;
  image.width_ = width;
  image.height_ = height;
  image.pixels_ = pixels;
  image.release_ = release;
  image.release_context_ = context;
  return image;
}

RgbaImage::RgbaImage(RgbaImage&& other) noexcept
    : width_(std::exchange(other.width_, 0)),
      height_(std::exchange(other.height_, 0)),
      pixels_(std::exchange(other.pixels_, nullptr)),
      release_(std::exchange(other.release_, nullptr)),
      release_context_(std::exchange(other.release_context_, nullptr)) {}

RgbaImage& RgbaImage::operator=(RgbaImage&& other) noexcept {
  if (this != &other) {
    reset();
    width_ = std::exchange(other.width_, 0);
    height_ = std::exchange(other.height_, 0);
    pixels_ = std::exchange(other.pixels_, nullptr);
    release_ = std::exchange(other.release_, nullptr);
    release_context_ = std::exchange(other.release_context_, nullptr);
  }
  return *this;
}

RgbaImage::~RgbaImage() { reset(); }

void RgbaImage::reset() noexcept {
  if (pixels_ != nullptr && release_ != nullptr) {
    release_(pixels_, size_bytes(), release_context_);
  }
  pixels_ = nullptr;
  release_ = nullptr;
  release_context_ = nullptr;
  width_ = 0;
  height_ = 0;
}

RgbaImage RgbaImage::clone() const { return RgbaView(*this).clone(); }

}  // namespace pelorin
