// The SSE2 arithmetic that choosing PNG row filters and undoing them share,
// so that both read a Paeth or Average byte exactly alike.
#pragma once

#if defined(__SSE2__)
#include <emmintrin.h>

namespace pelorin::png_sse2 {

// Where `mask` is set: `if_set`; elsewhere `if_clear`.
inline __m128i select(__m128i mask, __m128i if_set, __m128i if_clear) {
  return _mm_or_si128(_mm_and_si128(mask, if_set), _mm_andnot_si128(mask, if_clear));
}

// |v| of 16-bit lanes (SSE2 has no pabsw).
inline __m128i abs16(__m128i v) { return _mm_max_epi16(v, _mm_sub_epi16(_mm_setzero_si128(), v)); }

// (a + b) / 2 of bytes rounded down, as the Average filter takes it;
// _mm_avg_epu8 rounds up.
inline __m128i average(__m128i a, __m128i b) {
  return _mm_sub_epi8(_mm_avg_epu8(a, b), _mm_and_si128(_mm_xor_si128(a, b), _mm_set1_epi8(1)));
}

// The Paeth predictor's choice on eight 16-bit lanes of the left (a), upper
// (b) and upper-left (c) samples: it is a, except where `not_a` is set; there
// it is b, except where `not_b` is set too; there it is c.
struct PaethChoice {
  __m128i not_a;
  __m128i not_b;
};
inline PaethChoice paeth_choice(__m128i a, __m128i b, __m128i c) {
  const __m128i b_minus_c = _mm_sub_epi16(b, c);
  const __m128i a_minus_c = _mm_sub_epi16(a, c);
  const __m128i pa = abs16(b_minus_c);
  const __m128i pb = abs16(a_minus_c);
  const __m128i pc = abs16(_mm_add_epi16(b_minus_c, a_minus_c));
  return {_mm_or_si128(_mm_cmpgt_epi16(pa, pb), _mm_cmpgt_epi16(pa, pc)),
          _mm_cmpgt_epi16(pb, pc)};
}

}  // namespace pelorin::png_sse2

#endif
