// The horizontal convolution in plain C++: what every build has, the measure
// the SIMD variant is tested against, and the one used where there is none.
#include "platform/image/resample_internal.h"

namespace pelorin::resample_internal {

void convolve_row_scalar(const std::uint8_t* src, int /*in_width*/, std::uint8_t* dst,
                         const Kernel& kernel, int out_width) {
  const int taps = kernel.taps;
  for (int i = 0; i < out_width; ++i) {
    const std::uint8_t* s = src + static_cast<std::size_t>(kernel.first[i]) * 4;
    const std::int16_t* w = &kernel.weights[static_cast<std::size_t>(i) * taps];
    int acc[4] = {kRoundHalf, kRoundHalf, kRoundHalf, kRoundHalf};
    for (int k = 0; k < taps; ++k) {
      for (int c = 0; c < 4; ++c) acc[c] += w[k] * s[k * 4 + c];
    }
    for (int c = 0; c < 4; ++c) dst[static_cast<std::size_t>(i) * 4 + c] = clamp_to_byte(acc[c]);
  }
}

}  // namespace pelorin::resample_internal
