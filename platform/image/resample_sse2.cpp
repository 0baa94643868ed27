// The horizontal convolution in SSE2, the one x86-64 uses: the same sums as
// resample_scalar.cpp, two source pixels per 16-bit multiply-add.
#include "platform/image/resample_internal.h"

#if defined(__SSE2__)

#include <emmintrin.h>

#include <cstring>

namespace pelorin::resample_internal {

void convolve_row_sse2(const std::uint8_t* src, int in_width, std::uint8_t* dst,
                       const Kernel& kernel, int out_width) {
  // Two source pixels per step: interleave their bytes (r0 r1 g0 g1 ...),
  // widen to 16 bits and multiply-add with the weight pair, which leaves the
  // four channel sums in four 32-bit lanes. Loads are four bytes each, so
  // the padding tap of an odd count may read one pixel past the window but
  // never past the row: the window of a last output position is shifted
  // left, and the extra tap weighs zero.
  const __m128i zero = _mm_setzero_si128();
  const int pairs = kernel.pair_count;
  for (int i = 0; i < out_width; ++i) {
    const int first = kernel.first[i];
    const std::uint8_t* s = src + static_cast<std::size_t>(first) * 4;
    const std::int32_t* w = &kernel.pairs[static_cast<std::size_t>(i) * pairs * 4];
    auto weight = [w](int k) {
      return _mm_loadu_si128(reinterpret_cast<const __m128i*>(w + static_cast<std::size_t>(k) * 4));
    };
    const bool last_pair_fits = first + 2 * pairs <= in_width;
    __m128i acc = _mm_set1_epi32(kRoundHalf);
    const int full = last_pair_fits ? pairs : pairs - 1;
    int k = 0;
    // Four taps per step where sixteen bytes can be read inside the row:
    // pixels 0 1 2 3 are reordered to 0 2 1 3 so that one byte interleave
    // gives both pairs.
    for (; k + 1 < full && first + 2 * k + 4 <= in_width; k += 2) {
      const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + k * 8));
      const __m128i t = _mm_shuffle_epi32(x, _MM_SHUFFLE(3, 1, 2, 0));
      const __m128i u = _mm_unpacklo_epi8(t, _mm_srli_si128(t, 8));
      acc = _mm_add_epi32(acc, _mm_madd_epi16(_mm_unpacklo_epi8(u, zero), weight(k)));
      acc = _mm_add_epi32(acc,
                          _mm_madd_epi16(_mm_unpackhi_epi8(u, zero), weight(k + 1)));
    }
    for (; k < full; ++k) {
      int a, b;
      std::memcpy(&a, s + k * 8, 4);
      std::memcpy(&b, s + k * 8 + 4, 4);
      const __m128i pix =
          _mm_unpacklo_epi8(_mm_unpacklo_epi8(_mm_cvtsi32_si128(a), _mm_cvtsi32_si128(b)), zero);
      acc = _mm_add_epi32(acc, _mm_madd_epi16(pix, weight(k)));
    }
    if (full < pairs) {
      int a;
      std::memcpy(&a, s + full * 8, 4);
      const __m128i pix = _mm_unpacklo_epi8(_mm_unpacklo_epi8(_mm_cvtsi32_si128(a), zero), zero);
      acc = _mm_add_epi32(acc, _mm_madd_epi16(pix, weight(full)));
    }
    // Saturating to 16 bits and then to 8 is clamp_to_byte's clamp.
    acc = _mm_srai_epi32(acc, kWeightBits);
    acc = _mm_packs_epi32(acc, acc);
    acc = _mm_packus_epi16(acc, acc);
    const int packed = _mm_cvtsi128_si32(acc);
    std::memcpy(dst + static_cast<std::size_t>(i) * 4, &packed, 4);
  }
}

}  // namespace pelorin::resample_internal

#endif  // __SSE2__
