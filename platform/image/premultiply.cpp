/*
 * Multiplies colour by alpha with shifts and divides it out again through a lookup table.
 * premultiply_row() uses SSE2 where available and a scalar loop for the rest, with identical
 * results, while unpremultiply_row() reads a table built on first use. row_is_opaque() tells a
 * caller when neither is needed.
 */
#include "platform/image/premultiply.h"

#include <algorithm>
#include <array>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace pelorin {
namespace {

// round(c * a / 255) exactly, for c and a in 0..255.
inline std::uint8_t times_alpha(unsigned c, unsigned a) {
  // For c = 200, a = 128: t is 25728, t >> 8 is 100, and 25828 >> 8 gives 100, the rounded value
  // of 100.39.
  const unsigned t = c * a + 128;
  return static_cast<std::uint8_t>((t + (t >> 8)) >> 8);
}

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
  int i = 0;
#if defined(__SSE2__)
  // Four pixels a step, the same arithmetic as times_alpha in 16-bit lanes
  // (c * a + 128 <= 65153 fits).
  const __m128i zero = _mm_setzero_si128();
  const __m128i half = _mm_set1_epi16(128);
  const __m128i alpha_bytes = _mm_set1_epi32(static_cast<int>(0xff000000u));
  for (; i + 4 <= count; i += 4, src += 16, dst += 16) {
    const __m128i px = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src));
    __m128i lo = _mm_unpacklo_epi8(px, zero);
    __m128i hi = _mm_unpackhi_epi8(px, zero);
    // Each half holds two pixels in 16-bit lanes; 0xff copies lane 3, the alpha, over all four
    // lanes of its pixel.
    const __m128i alpha_lo = _mm_shufflehi_epi16(_mm_shufflelo_epi16(lo, 0xff), 0xff);
    const __m128i alpha_hi = _mm_shufflehi_epi16(_mm_shufflelo_epi16(hi, 0xff), 0xff);
    lo = _mm_add_epi16(_mm_mullo_epi16(lo, alpha_lo), half);
    hi = _mm_add_epi16(_mm_mullo_epi16(hi, alpha_hi), half);
    // This sum fits 16 bits as well: at most 65153 + 254 = 65407. The shifts are logical, so large
    // values are not taken as negative.
    lo = _mm_srli_epi16(_mm_add_epi16(lo, _mm_srli_epi16(lo, 8)), 8);
    hi = _mm_srli_epi16(_mm_add_epi16(hi, _mm_srli_epi16(hi, 8)), 8);
    const __m128i mixed = _mm_packus_epi16(lo, hi);
    // The alpha lane was multiplied by itself above, so the original alpha is put back from `px`.
    const __m128i out = _mm_or_si128(_mm_andnot_si128(alpha_bytes, mixed),
                                     _mm_and_si128(alpha_bytes, px));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst), out);
  }
#endif
  for (; i < count; ++i, src += 4, dst += 4) {
    const unsigned a = src[3];
    dst[0] = times_alpha(src[0], a);
    dst[1] = times_alpha(src[1], a);
    dst[2] = times_alpha(src[2], a);
    dst[3] = static_cast<std::uint8_t>(a);
  }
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
