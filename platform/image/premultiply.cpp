#include "platform/image/premultiply.h"

#include <algorithm>
#include <array>

namespace pelorin {
namespace {

// round(c * a / 255) exactly, for c and a in 0..255.
inline std::uint8_t times_alpha(unsigned c, unsigned a) {
  const unsigned t = c * a + 128;
  return static_cast<std::uint8_t>((t + (t >> 8)) >> 8);
}

// straight[a][c] = min(255, round(c * 255 / a)); a table, because a division
// per channel would dominate the resampler's own work.
struct UnpremultiplyTable {
  std::array<std::array<std::uint8_t, 256>, 256> straight{};
  UnpremultiplyTable() {
    for (unsigned a = 1; a < 256; ++a) {
      for (unsigned c = 0; c < 256; ++c) {
        straight[a][c] = static_cast<std::uint8_t>(std::min(255u, (c * 255 + a / 2) / a));
      }
    }
  }
};

const UnpremultiplyTable& table() {
  static const UnpremultiplyTable instance;
  return instance;
}

}  // namespace

void premultiply_row(const std::uint8_t* src, std::uint8_t* dst, int count) {
  for (int i = 0; i < count; ++i, src += 4, dst += 4) {
    const unsigned a = src[3];
    dst[0] = times_alpha(src[0], a);
    dst[1] = times_alpha(src[1], a);
    dst[2] = times_alpha(src[2], a);
    dst[3] = static_cast<std::uint8_t>(a);
  }
}

void unpremultiply_row(std::uint8_t* p, int count) {
  const auto& straight = table().straight;
  for (int i = 0; i < count; ++i, p += 4) {
    const unsigned a = p[3];
    if (a == 255) continue;
    const auto& row = straight[a];
    p[0] = row[p[0]];
    p[1] = row[p[1]];
    p[2] = row[p[2]];
  }
}

}  // namespace pelorin
