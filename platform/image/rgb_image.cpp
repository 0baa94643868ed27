#include "platform/image/rgb_image.h"

#include <cstring>

#include "platform/image/rgba_image.h"

namespace pelorin {

RgbImage::RgbImage(int width, int height) : RgbImage(width, height, true) {}

RgbImage RgbImage::uninitialized(int width, int height) { return RgbImage(width, height, false); }

RgbImage::RgbImage(int width, int height, bool zero) {
  // Three bytes a pixel never overflow where four do not.
  const std::size_t bytes = RgbaImage::byte_count(width, height) / 4 * kChannels;
  width_ = width;
  height_ = height;
  if (bytes == 0) return;
  pixels_.reset(new std::uint8_t[bytes]);
  if (zero) std::memset(pixels_.get(), 0, bytes);
}

}  // namespace pelorin
