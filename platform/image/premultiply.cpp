#include "platform/image/premultiply.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "platform/image/premultiply_internal.h"

namespace pelorin {
namespace {

// straight[a][c] = min(255, round(c * 255 / a)); a table, because a division
// per channel would dominate the resampler's own work.
struct UnpremultiplyTable {
  std::array<std::array<std::uint8_t, 256>, 256> straight{};
  UnpremultiplyTable() {
    // Starts at 1 to avoid dividing by zero; row 0 keeps its zeros, which clears the colour of
    // transparent pixels. Adding a / 2 rounds to nearest, and the cap matters where c exceeds a:
    // 200 at alpha 100 gives 510, stored as 255.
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
#if defined(__SSE2__)
  premultiply_internal::premultiply_row_sse2(src, dst, count);
#else
  premultiply_internal::premultiply_row_scalar(src, dst, count);
#endif
}

bool row_is_opaque(const std::uint8_t* pixels, int count) {
  // Whole pixels as words, so the loop vectorises; alpha is the byte at +3.
  std::uint32_t all = 0xffffffffu;
  for (int i = 0; i < count; ++i) {
    std::uint32_t word;
    std::memcpy(&word, pixels + static_cast<std::size_t>(i) * 4, 4);
    // The alpha byte stays 255 only if it was 255 in every pixel. A count of 0 therefore reports
    // opaque.
    all &= word;
  }
  std::uint8_t bytes[4];
  std::memcpy(bytes, &all, 4);
  return bytes[3] == 255;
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
