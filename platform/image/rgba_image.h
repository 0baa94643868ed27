// The one in-memory picture type of Pelorin: 8-bit RGBA, straight (not
// premultiplied) alpha, rows stored top to bottom without padding.
//
// An RgbaImage owns its pixels and can only be moved. Copying a 933 MB world
// map by accident is the kind of mistake this type exists to prevent: a copy
// has to be asked for with clone(), and the call site should say why.
// Pixels that are only borrowed, an image's or a band of its rows, travel as
// views (image_view.h), never as an RgbaImage.
//
// Threads: an image is a plain value; concurrent reads are safe, writes are not.
// Errors: constructors throw std::length_error for a size whose byte count
// would overflow, std::bad_alloc when the memory cannot be had.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace pelorin {

class RgbaImage {
 public:
  static constexpr int kChannels = 4;

  // Releases pixel memory that did not come from this class's allocator
  // (for example a shared-memory mapping). Called with the pointer and the
  // byte count that were handed to adopt().
  using Releaser = void (*)(std::uint8_t* pixels, std::size_t bytes, void* context);

  // An empty image: 0 x 0, no pixels.
  RgbaImage() = default;

  // A width x height image with every channel 0: transparent black.
  // REQUIRES: width >= 0, height >= 0.
  RgbaImage(int width, int height);

  // A width x height image whose pixels are left as the allocator gives them.
  // For callers that overwrite every pixel anyway.
  static RgbaImage uninitialized(int width, int height);

  // Takes ownership of width * height * 4 bytes at `pixels`; `release` is
  // called with `context` when the image lets go of them. Only for a real
  // transfer of ownership: borrowing pixels is what a view is for.
  static RgbaImage adopt(int width, int height, std::uint8_t* pixels,
                         Releaser release, void* context);

  RgbaImage(RgbaImage&& other) noexcept;
  RgbaImage& operator=(RgbaImage&& other) noexcept;
  RgbaImage(const RgbaImage&) = delete;
  RgbaImage& operator=(const RgbaImage&) = delete;
  ~RgbaImage();

  // A deep copy. Explicit on purpose: see the file comment.
  RgbaImage clone() const;

  int width() const { return width_; }
  int height() const { return height_; }
  bool empty() const { return width_ == 0 || height_ == 0; }

  // Bytes per row and in all.
  std::size_t stride() const { return static_cast<std::size_t>(width_) * kChannels; }
  std::size_t size_bytes() const { return stride() * static_cast<std::size_t>(height_); }

  std::uint8_t* data() { return pixels_; }
  const std::uint8_t* data() const { return pixels_; }
  std::uint8_t* row(int y) { return pixels_ + stride() * static_cast<std::size_t>(y); }
  const std::uint8_t* row(int y) const {
    return pixels_ + stride() * static_cast<std::size_t>(y);
  }
  std::uint8_t* pixel(int x, int y) { return row(y) + static_cast<std::size_t>(x) * kChannels; }
  const std::uint8_t* pixel(int x, int y) const {
    return row(y) + static_cast<std::size_t>(x) * kChannels;
  }

  // Byte count of a width x height RGBA picture.
  // Throws std::length_error when it does not fit in size_t or a dimension is negative.
  static std::size_t byte_count(int width, int height);

 private:
  enum class Fill { kZero, kNone };
  RgbaImage(int width, int height, Fill fill);
  void reset() noexcept;

  int width_ = 0;
  int height_ = 0;
  std::uint8_t* pixels_ = nullptr;
  Releaser release_ = nullptr;
  void* release_context_ = nullptr;
};

}  // namespace pelorin
