#include "test_support.h"

namespace pelorin::testing_support {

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
