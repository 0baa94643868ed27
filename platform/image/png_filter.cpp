#include "platform/image/png_filter.h"

#include <array>
#include <cstdlib>

#include "platform/image/png_sse2.h"

namespace pelorin {
namespace {

constexpr int kFilterCount = 5;
using Sums = std::array<std::size_t, kFilterCount>;

// libpng's measure of a filtered byte: its distance from zero, read as signed.
inline unsigned magnitude(std::uint8_t v) { return v < 128 ? v : 256u - v; }

int paeth_predictor(int a, int b, int c) {
  const int p = b - c;
  const int q = a - c;
  const int pa = std::abs(p);
  const int pb = std::abs(q);
  const int pc = std::abs(p + q);
  return pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
}

// What byte i of a row is predicted from: the byte itself, the one a pixel to
// the left, above, and above that left one (0 outside the picture).
struct Neighbours {
  int x, a, b, c;
};

Neighbours neighbours(const std::uint8_t* row, const std::uint8_t* above, std::size_t i,
                      std::size_t bpp) {
  const bool inside = i >= bpp;
  return {row[i], inside ? row[i - bpp] : 0, above[i], inside ? above[i - bpp] : 0};
}

std::uint8_t filtered_byte(int type, const Neighbours& n) {
  switch (type) {
    case kPngFilterSub: return static_cast<std::uint8_t>(n.x - n.a);
    case kPngFilterUp: return static_cast<std::uint8_t>(n.x - n.b);
    case kPngFilterAverage: return static_cast<std::uint8_t>(n.x - (n.a + n.b) / 2);
    case kPngFilterPaeth: return static_cast<std::uint8_t>(n.x - paeth_predictor(n.a, n.b, n.c));
    default: return static_cast<std::uint8_t>(n.x);
  }
}

void add_sums(const std::uint8_t* row, const std::uint8_t* above, std::size_t from, std::size_t to,
              std::size_t bpp, Sums& sums) {
  for (std::size_t i = from; i < to; ++i) {
    const Neighbours n = neighbours(row, above, i, bpp);
    for (int type = 0; type < kFilterCount; ++type) sums[type] += magnitude(filtered_byte(type, n));
  }
}

void apply(int type, const std::uint8_t* row, const std::uint8_t* above, std::size_t from,
           std::size_t to, std::size_t bpp, std::uint8_t* out) {
  for (std::size_t i = from; i < to; ++i) out[i] = filtered_byte(type, neighbours(row, above, i, bpp));
}

#if defined(__SSE2__)
// Sixteen bytes at a time from the first full pixel on: every filter reads
// only unfiltered bytes, so the bytes of a row are independent of each other.
// The results are those of the scalar code above, byte for byte.
constexpr std::size_t kLanes = 16;

struct Vectors {
  __m128i x, a, b, c;
};

// REQUIRES: bpp <= i and i + 16 <= the row's length.
inline Vectors load(const std::uint8_t* row, const std::uint8_t* above, std::size_t i,
                    std::size_t bpp) {
  auto at = [](const std::uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); };
  return {at(row + i), at(row + i - bpp), at(above + i), at(above + i - bpp)};
}

using png_sse2::average;
using png_sse2::select;

// paeth_predictor on eight 16-bit lanes.
inline __m128i paeth16(__m128i a, __m128i b, __m128i c) {
  const png_sse2::PaethChoice choice = png_sse2::paeth_choice(a, b, c);
  return select(choice.not_a, select(choice.not_b, c, b), a);
}

inline __m128i paeth(const Vectors& v) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i low = paeth16(_mm_unpacklo_epi8(v.a, zero), _mm_unpacklo_epi8(v.b, zero),
                              _mm_unpacklo_epi8(v.c, zero));
  const __m128i high = paeth16(_mm_unpackhi_epi8(v.a, zero), _mm_unpackhi_epi8(v.b, zero),
                               _mm_unpackhi_epi8(v.c, zero));
  return _mm_packus_epi16(low, high);
}

template <int kType>
inline __m128i filtered(const Vectors& v) {
  if constexpr (kType == kPngFilterSub) return _mm_sub_epi8(v.x, v.a);
  if constexpr (kType == kPngFilterUp) return _mm_sub_epi8(v.x, v.b);
  if constexpr (kType == kPngFilterAverage) return _mm_sub_epi8(v.x, average(v.a, v.b));
  if constexpr (kType == kPngFilterPaeth) return _mm_sub_epi8(v.x, paeth(v));
  return v.x;
}

// The magnitudes of sixteen filtered bytes summed into two 64-bit lanes:
// min(v, -v) as unsigned bytes is exactly magnitude(v).
inline __m128i add_magnitudes(__m128i sum, __m128i v) {
  const __m128i m = _mm_min_epu8(v, _mm_sub_epi8(_mm_setzero_si128(), v));
  return _mm_add_epi64(sum, _mm_sad_epu8(m, _mm_setzero_si128()));
}

inline std::size_t total(__m128i sum) {
  alignas(16) std::uint64_t lanes[2];
  _mm_store_si128(reinterpret_cast<__m128i*>(lanes), sum);
  return static_cast<std::size_t>(lanes[0] + lanes[1]);
}

// Returns where the scalar code has to take over.
std::size_t add_sums_sse2(const std::uint8_t* row, const std::uint8_t* above,
                          std::size_t row_bytes, std::size_t bpp, Sums& sums) {
  __m128i acc[kFilterCount];
  for (__m128i& sum : acc) sum = _mm_setzero_si128();
  std::size_t i = bpp;
  for (; i + kLanes <= row_bytes; i += kLanes) {
    const Vectors v = load(row, above, i, bpp);
    acc[kPngFilterNone] = add_magnitudes(acc[kPngFilterNone], filtered<kPngFilterNone>(v));
    acc[kPngFilterSub] = add_magnitudes(acc[kPngFilterSub], filtered<kPngFilterSub>(v));
    acc[kPngFilterUp] = add_magnitudes(acc[kPngFilterUp], filtered<kPngFilterUp>(v));
    acc[kPngFilterAverage] =
        add_magnitudes(acc[kPngFilterAverage], filtered<kPngFilterAverage>(v));
    acc[kPngFilterPaeth] = add_magnitudes(acc[kPngFilterPaeth], filtered<kPngFilterPaeth>(v));
  }
  for (int type = 0; type < kFilterCount; ++type) sums[type] += total(acc[type]);
  return i;
}

template <int kType>
std::size_t apply_sse2(const std::uint8_t* row, const std::uint8_t* above, std::size_t row_bytes,
                       std::size_t bpp, std::uint8_t* out) {
  std::size_t i = bpp;
  for (; i + kLanes <= row_bytes; i += kLanes) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i),
                     filtered<kType>(load(row, above, i, bpp)));
  }
  return i;
}

std::size_t apply_sse2(int type, const std::uint8_t* row, const std::uint8_t* above,
                       std::size_t row_bytes, std::size_t bpp, std::uint8_t* out) {
  switch (type) {
    case kPngFilterSub: return apply_sse2<kPngFilterSub>(row, above, row_bytes, bpp, out);
    case kPngFilterUp: return apply_sse2<kPngFilterUp>(row, above, row_bytes, bpp, out);
    case kPngFilterAverage: return apply_sse2<kPngFilterAverage>(row, above, row_bytes, bpp, out);
    case kPngFilterPaeth: return apply_sse2<kPngFilterPaeth>(row, above, row_bytes, bpp, out);
    default: return apply_sse2<kPngFilterNone>(row, above, row_bytes, bpp, out);
  }
}
#endif

}  // namespace

unsigned png_filters_for(int width, int height) {
  unsigned filters = kPngAllFilters;
  if (height == 1) {
    filters &= ~((1u << kPngFilterUp) | (1u << kPngFilterAverage) | (1u << kPngFilterPaeth));
  }
  if (width == 1) {
    filters &= ~((1u << kPngFilterSub) | (1u << kPngFilterAverage) | (1u << kPngFilterPaeth));
  }
  return filters;
}

void filter_png_row(const std::uint8_t* row, const std::uint8_t* above, std::size_t row_bytes,
                    int bytes_per_pixel, unsigned permitted, std::uint8_t* out) {
  const std::size_t bpp = static_cast<std::size_t>(bytes_per_pixel);
  const std::size_t head = bpp < row_bytes ? bpp : row_bytes;
  int best = kPngFilterNone;
  // One filter alone needs no sums, as in libpng.
  if (permitted != 1u << kPngFilterNone) {
    Sums sums{};
    add_sums(row, above, 0, head, bpp, sums);
    std::size_t rest = head;
#if defined(__SSE2__)
    rest = add_sums_sse2(row, above, row_bytes, bpp, sums);
#endif
    add_sums(row, above, rest, row_bytes, bpp, sums);
    for (int type = kPngFilterSub; type < kFilterCount; ++type) {
      if ((permitted & (1u << type)) != 0 && sums[type] < sums[best]) best = type;
    }
  }
  out[0] = static_cast<std::uint8_t>(best);
  std::uint8_t* filtered_row = out + 1;
  apply(best, row, above, 0, head, bpp, filtered_row);
  std::size_t rest = head;
#if defined(__SSE2__)
  rest = apply_sse2(best, row, above, row_bytes, bpp, filtered_row);
#endif
  apply(best, row, above, rest, row_bytes, bpp, filtered_row);
}

}  // namespace pelorin
