#include "platform/image/compose.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <string>

namespace pelorin {

RgbaImage crop(RgbaView image, int left, int top, int right, int bottom) {
  if (left < 0 || top < 0 || left > right || top > bottom || right > image.width() ||
      bottom > image.height()) {
    throw std::out_of_range("crop box (" + std::to_string(left) + ", " + std::to_string(top) +
                            ", " + std::to_string(right) + ", " + std::to_string(bottom) +
                            ") lies outside the " + std::to_string(image.width()) + " x " +
                            std::to_string(image.height()) + " image");
  }
  RgbaImage out = RgbaImage::uninitialized(right - left, bottom - top);
  const std::size_t row_bytes = out.stride();
  if (row_bytes == 0) return out;
  for (int y = top; y < bottom; ++y) {
    std::memcpy(out.row(y - top), image.pixel(left, y), row_bytes);
  }
  return out;
}

RgbaImage filled_image(int width, int height, Rgba color) {
  RgbaImage out = RgbaImage::uninitialized(width, height);
  // An image without pixels has no first row to fill.
  if (out.size_bytes() == 0) return out;
  std::uint8_t* first = out.row(0);
  for (int x = 0; x < width; ++x) {
    first[x * 4 + 0] = color.r;
    first[x * 4 + 1] = color.g;
    first[x * 4 + 2] = color.b;
    first[x * 4 + 3] = color.a;
  }
  // Only the first row is built pixel by pixel; the others are copies of it.
  for (int y = 1; y < height; ++y) std::memcpy(out.row(y), first, out.stride());
  return out;
}

Rgba color_from_name(std::string_view name) {
  if (name == "white") return {255, 255, 255, 255};
  if (name == "black") return {0, 0, 0, 255};
  if (name == "red") return {255, 0, 0, 255};
  if (name == "green") return {0, 128, 0, 255};
  if (name == "blue") return {0, 0, 255, 255};
  // Length and digits are checked before std::stoi runs, because it would otherwise accept a sign
  // or leading space and throw its own errors. "#ff8000" gives 255, 128, 0.
  if (name.size() == 7 && name[0] == '#' &&
      name.find_first_not_of("0123456789abcdefABCDEF", 1) == std::string_view::npos) {
    auto hex = [&](std::size_t i) {
      return static_cast<std::uint8_t>(std::stoi(std::string(name.substr(i, 2)), nullptr, 16));
    };
    return {hex(1), hex(3), hex(5), 255};
  }
  throw std::invalid_argument("unknown color specifier: \"" + std::string(name) + "\"");
}

void paste_with_alpha_mask(MutableRgbaView canvas, RgbaView source, int x, int y) {
  const int x0 = std::max(x, 0);
  const int y0 = std::max(y, 0);
  const int x1 = std::min(x + source.width(), canvas.width());
  const int y1 = std::min(y + source.height(), canvas.height());
  for (int cy = y0; cy < y1; ++cy) {
    std::uint8_t* dst = canvas.pixel(x0, cy);
    const std::uint8_t* src = source.pixel(x0 - x, cy - y);
    for (int cx = x0; cx < x1; ++cx, dst += 4, src += 4) {
      const unsigned m = src[3];
      if (m == 0) continue;
      if (m == 255) {
        std::memcpy(dst, src, 4);
        continue;
      }
      for (int c = 0; c < 4; ++c) {
        const unsigned mixed = dst[c] * (255 - m) + src[c] * m;
        dst[c] = static_cast<std::uint8_t>((mixed + 127) / 255);
      }
    }
  }
}

void alpha_composite(MutableRgbaView canvas, RgbaView source) {
  if (canvas.width() != source.width() || canvas.height() != source.height()) {
    throw std::invalid_argument(
        "cannot composite a " + std::to_string(source.width()) + " x " +
        std::to_string(source.height()) + " image onto a " + std::to_string(canvas.width()) +
        " x " + std::to_string(canvas.height()) + " canvas");
  }
  const std::size_t count = canvas.size_bytes() / 4;
  std::uint8_t* dst = canvas.data();
  const std::uint8_t* src = source.data();
  for (std::size_t i = 0; i < count; ++i, dst += 4, src += 4) {
    const unsigned sa = src[3];
    const unsigned da = dst[3];
    if (sa == 255 || (sa != 0 && da == 0)) {
      std::memcpy(dst, src, 4);
    } else if (sa == 0) {
      continue;
    } else if (da == 255) {
      for (int c = 0; c < 3; ++c) {
        dst[c] = static_cast<std::uint8_t>((src[c] * sa + dst[c] * (255 - sa) + 127) / 255);
      }
    } else {
      // out_a = sa + da (1 - sa); out_c = (sc sa + dc da (1 - sa)) / out_a, in 1/255 units.
      const unsigned da_rest = da * (255 - sa);  // scaled by 255
      const unsigned out_a255 = sa * 255 + da_rest;
      for (int c = 0; c < 3; ++c) {
        const unsigned num = src[c] * sa * 255 + dst[c] * da_rest;
        dst[c] = static_cast<std::uint8_t>((num + out_a255 / 2) / out_a255);
      }
      dst[3] = static_cast<std::uint8_t>((out_a255 + 127) / 255);
    }
  }
}

RgbImage to_rgb(RgbaView image) {
  RgbImage out = RgbImage::uninitialized(image.width(), image.height());
  const std::size_t count = image.size_bytes() / 4;
  const std::uint8_t* src = image.data();
  std::uint8_t* dst = out.data();
  for (std::size_t i = 0; i < count; ++i, src += 4, dst += 3) {
    dst[0] = src[0];
    dst[1] = src[1];
    dst[2] = src[2];
  }
  return out;
}

}  // namespace pelorin
