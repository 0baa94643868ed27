#include "platform/image/image_view.h"

#include <stdexcept>
#include <string>

namespace pelorin::image_view_internal {

void throw_band_outside(int top, int rows, int width, int height) {
  throw std::out_of_range("a band of " + std::to_string(rows) + " rows from row " +
                          std::to_string(top) + " lies outside the " + std::to_string(width) +
                          " x " + std::to_string(height) + " image");
}

}  // namespace pelorin::image_view_internal
