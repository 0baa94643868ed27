// Premultiplication in SSE2, the one x86-64 uses: four pixels a step, the
// pixels after the last whole step by the scalar variant.
#include "platform/image/premultiply_internal.h"

#if defined(__SSE2__)

#include <emmintrin.h>

namespace pelorin::premultiply_internal {

void premultiply_row_sse2(const std::uint8_t* src, std::uint8_t* dst, int count) {
  // The scalar variant's arithmetic in 16-bit lanes (c * a + 128 <= 65153
  // fits).
  const __m128i zero = _mm_setzero_si128();
  const __m128i half = _mm_set1_epi16(128);
  const __m128i alpha_bytes = _mm_set1_epi32(static_cast<int>(0xff000000u));
  int i = 0;
  for (; i + 4 <= count; i += 4, src += 16, dst += 16) {
    const __m128i px = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src));
    __m128i lo = _mm_unpacklo_epi8(px, zero);
    __m128i hi = _mm_unpackhi_epi8(px, zero);
    const __m128i alpha_lo = _mm_shufflehi_epi16(_mm_shufflelo_epi16(lo, 0xff), 0xff);
    const __m128i alpha_hi = _mm_shufflehi_epi16(_mm_shufflelo_epi16(hi, 0xff), 0xff);
    lo = _mm_add_epi16(_mm_mullo_epi16(lo, alpha_lo), half);
    hi = _mm_add_epi16(_mm_mullo_epi16(hi, alpha_hi), half);
    lo = _mm_srli_epi16(_mm_add_epi16(lo, _mm_srli_epi16(lo, 8)), 8);
    hi = _mm_srli_epi16(_mm_add_epi16(hi, _mm_srli_epi16(hi, 8)), 8);
    const __m128i mixed = _mm_packus_epi16(lo, hi);
    const __m128i out = _mm_or_si128(_mm_andnot_si128(alpha_bytes, mixed),
                                     _mm_and_si128(alpha_bytes, px));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst), out);
  }
  premultiply_row_scalar(src, dst, count - i);
}

}  // namespace pelorin::premultiply_internal

#endif  // __SSE2__
