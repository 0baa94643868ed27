// Helpers that the desktop tests share: plain pictures, and the folders of
// tests/folders.h.
#pragma once

#include <cstdint>

#include "platform/image/rgba_image.h"
#include "tests/folders.h"

namespace pelorin::testing_support {

struct Rgb {
  std::uint8_t r, g, b;
};

// An opaque picture of one colour.
RgbaImage solid(int width, int height, Rgb colour);

}  // namespace pelorin::testing_support
