// Premultiplication in plain C++: what every build has, the measure the SIMD
// variant is tested against, and the tail of its rows.
#include "platform/image/premultiply_internal.h"

namespace pelorin::premultiply_internal {
namespace {

// round(c * a / 255) exactly, for c and a in 0..255.
inline std::uint8_t times_alpha(unsigned c, unsigned a) {
  const unsigned t = c * a + 128;
  return static_cast<std::uint8_t>((t + (t >> 8)) >> 8);
}

}  // namespace

void premultiply_row_scalar(const std::uint8_t* src, std::uint8_t* dst, int count) {
  for (int i = 0; i < count; ++i, src += 4, dst += 4) {
    const unsigned a = src[3];
    dst[0] = times_alpha(src[0], a);
    dst[1] = times_alpha(src[1], a);
    dst[2] = times_alpha(src[2], a);
    dst[3] = static_cast<std::uint8_t>(a);
  }
}

}  // namespace pelorin::premultiply_internal
