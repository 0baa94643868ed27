// Borrowed RGBA pixels: RgbaView reads them, MutableRgbaView may also write
// them. A view has RgbaImage's layout (8-bit RGBA, straight alpha, rows top to
// bottom without padding) and is what the image operations take, so that an
// operation can be run on a band of an image's rows as well as on the whole.
//
// Ownership: a view owns nothing. The pixels belong to an RgbaImage or to the
// caller's buffer, which must outlive every view of them; a view of a
// temporary image is valid only within the call it is passed to.
// A view is cheap to copy and is passed by value.
// Threads: as for the pixels it shows; views of disjoint rows of one image
// may be written from threads of their own.
// Errors: band() throws std::out_of_range for rows outside the view; the
// constructor from a pointer throws std::length_error as
// RgbaImage::byte_count() does; clone() throws std::bad_alloc.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "platform/image/rgba_image.h"

namespace pelorin {

namespace image_view_internal {
[[noreturn]] void throw_band_outside(int top, int rows, int width, int height);
}  // namespace image_view_internal

// `Byte` is `const std::uint8_t` for RgbaView, `std::uint8_t` for
// MutableRgbaView; use those two names.
template <typename Byte>
class BasicRgbaView {
  using Image = std::conditional_t<std::is_const_v<Byte>, const RgbaImage, RgbaImage>;

 public:
  static constexpr int kChannels = RgbaImage::kChannels;

  // No pixels: 0 x 0.
  BasicRgbaView() = default;

  // `height` rows of `width` pixels from `pixels`, one after the other.
  // REQUIRES: `pixels` holds width * height * 4 bytes.
  BasicRgbaView(Byte* pixels, int width, int height)
      : pixels_(pixels), width_(width), height_(height) {
    RgbaImage::byte_count(width, height);
  }

  // The whole of `image`; implicit, so that an image can be passed wherever
  // a view is taken.
  BasicRgbaView(Image& image)
      : pixels_(image.data()), width_(image.width()), height_(image.height()) {}

  // A writable view is a read-only one too.
  template <typename Other>
    requires(std::is_const_v<Byte> && std::is_same_v<Other, std::remove_const_t<Byte>>)
  BasicRgbaView(BasicRgbaView<Other> other)
      : pixels_(other.data()), width_(other.width()), height_(other.height()) {}

  int width() const { return width_; }
  int height() const { return height_; }
  bool empty() const { return width_ == 0 || height_ == 0; }

  // Bytes per row and in all.
  std::size_t stride() const { return static_cast<std::size_t>(width_) * kChannels; }
  std::size_t size_bytes() const { return stride() * static_cast<std::size_t>(height_); }

  Byte* data() const { return pixels_; }
  Byte* row(int y) const { return pixels_ + stride() * static_cast<std::size_t>(y); }
  Byte* pixel(int x, int y) const { return row(y) + static_cast<std::size_t>(x) * kChannels; }

  // Rows [top, top + rows) of this view.
  // REQUIRES: 0 <= top, 0 <= rows, top + rows <= height(); throws std::out_of_range otherwise.
  BasicRgbaView band(int top, int rows) const {
    if (top < 0 || rows < 0 || rows > height_ - top) {
      image_view_internal::throw_band_outside(top, rows, width_, height_);
    }
    BasicRgbaView out;
    out.pixels_ = row(top);
    out.width_ = width_;
    out.height_ = rows;
    return out;
  }

  // The pixels as an image of their own: a deep copy, which the call site
  // should say why it needs.
  RgbaImage clone() const {
    RgbaImage copy = RgbaImage::uninitialized(width_, height_);
    if (size_bytes() != 0) std::memcpy(copy.data(), pixels_, size_bytes());
    return copy;
  }

 private:
  Byte* pixels_ = nullptr;
  int width_ = 0;
  int height_ = 0;
};

using RgbaView = BasicRgbaView<const std::uint8_t>;
using MutableRgbaView = BasicRgbaView<std::uint8_t>;

}  // namespace pelorin
