#include "platform/image/resample.h"

#include <stdexcept>

namespace pelorin {

RgbaImage resize(const RgbaImage&, int, int, ResampleFilter) {
  throw std::logic_error("resize is not built yet");
}

}  // namespace pelorin
