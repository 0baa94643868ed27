#include "platform/image/png_unfilter.h"

#include <cstddef>
#include <cstring>

#include "platform/image/png_sse2.h"

namespace pelorin {

#if defined(__SSE2__)

namespace {

// A pixel of the file sits in the lanes of its RGBA form: grey in lane 0,
// grey and alpha in lanes 0 and 3, RGB in lanes 0 to 2. The other lanes hold
// whatever the arithmetic leaves in them until widen() overwrites them, so
// every filter works on all four lanes at once whatever the layout. (The
// byte order is little-endian, as on every SSE2 machine.)
template <int C>
inline std::uint32_t load_pixel(const std::uint8_t* p) {
  if constexpr (C == 1) {
    return p[0];
  } else if constexpr (C == 2) {
    return p[0] | static_cast<std::uint32_t>(p[1]) << 24;
  } else {
    std::uint32_t v;
    std::memcpy(&v, p, 4);  // RGB: the fourth byte lands in lane 3, unused
    return v;
  }
}

template <int C>
inline std::uint32_t widen(std::uint32_t v) {
  if constexpr (C == 1) return (v & 0xffu) * 0x010101u | 0xff000000u;
  if constexpr (C == 2) return (v & 0xffu) * 0x010101u | (v & 0xff000000u);
  if constexpr (C == 3) return v | 0xff000000u;
  return v;
}

inline std::uint32_t load_rgba(const std::uint8_t* p) {
  std::uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}

inline void store_rgba(std::uint8_t* p, std::uint32_t v) { std::memcpy(p, &v, 4); }

inline __m128i to_lanes(std::uint32_t v) { return _mm_cvtsi32_si128(static_cast<int>(v)); }
inline std::uint32_t from_lanes(__m128i v) {
  return static_cast<std::uint32_t>(_mm_cvtsi128_si32(v));
}

// Four bytes added lane by lane, without carries between them.
inline std::uint32_t add_bytes(std::uint32_t x, std::uint32_t y) {
  return ((x & 0x7f7f7f7fu) + (y & 0x7f7f7f7fu)) ^ ((x ^ y) & 0x80808080u);
}

template <int C>
void unfilter_none(const std::uint8_t* in, std::uint8_t* out, int width) {
  if constexpr (C == 4) {
    std::memcpy(out, in, static_cast<std::size_t>(width) * 4);
  } else {
    for (int x = 0; x < width; ++x, in += C, out += 4) store_rgba(out, widen<C>(load_pixel<C>(in)));
  }
}

template <int C>
void unfilter_sub(const std::uint8_t* in, std::uint8_t* out, int width) {
  __m128i left = _mm_setzero_si128();
  for (int x = 0; x < width; ++x, in += C, out += 4) {
    left = _mm_add_epi8(to_lanes(load_pixel<C>(in)), left);
    store_rgba(out, widen<C>(from_lanes(left)));
  }
}

template <int C>
void unfilter_up(const std::uint8_t* in, const std::uint8_t* prior, std::uint8_t* out, int width) {
  if constexpr (C == 4) {
    const std::size_t n = static_cast<std::size_t>(width) * 4;
    std::size_t i = 0;
    for (; i + 16 <= n; i += 16) {
      const __m128i sum =
          _mm_add_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i)),
                       _mm_loadu_si128(reinterpret_cast<const __m128i*>(prior + i)));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), sum);
    }
    for (; i < n; ++i) out[i] = static_cast<std::uint8_t>(in[i] + prior[i]);
  } else {
    for (int x = 0; x < width; ++x, in += C, prior += 4, out += 4) {
      store_rgba(out, widen<C>(add_bytes(load_pixel<C>(in), load_rgba(prior))));
    }
  }
}

template <int C>
void unfilter_average(const std::uint8_t* in, const std::uint8_t* prior, std::uint8_t* out,
                      int width) {
  __m128i left = _mm_setzero_si128();
  for (int x = 0; x < width; ++x, in += C, prior += 4, out += 4) {
    const __m128i up = to_lanes(load_rgba(prior));
    const __m128i mean = png_sse2::average(left, up);
    left = _mm_add_epi8(to_lanes(load_pixel<C>(in)), mean);
    store_rgba(out, widen<C>(from_lanes(left)));
  }
}

template <int C>
void unfilter_paeth(const std::uint8_t* in, const std::uint8_t* prior, std::uint8_t* out,
                    int width) {
  // Samples as 16-bit lanes, so the predictor's distances need no care.
  const __m128i zero = _mm_setzero_si128();
  const __m128i low_byte = _mm_set1_epi16(0xff);
  __m128i a = zero;  // left
  __m128i c = zero;  // upper left
  for (int x = 0; x < width; ++x, in += C, prior += 4, out += 4) {
    const __m128i b = _mm_unpacklo_epi8(to_lanes(load_rgba(prior)), zero);
    const __m128i raw = _mm_unpacklo_epi8(to_lanes(load_pixel<C>(in)), zero);
    // The sums with the raw sample that do not wait for `a` are made beforehand.
    const png_sse2::PaethChoice choice = png_sse2::paeth_choice(a, b, c);
    const __m128i b_or_c =
        png_sse2::select(choice.not_b, _mm_add_epi16(raw, c), _mm_add_epi16(raw, b));
    a = _mm_and_si128(png_sse2::select(choice.not_a, b_or_c, _mm_add_epi16(raw, a)), low_byte);
    c = b;
    store_rgba(out, widen<C>(from_lanes(_mm_packus_epi16(a, a))));
  }
}

template <int C>
bool unfilter(std::uint8_t filter, const std::uint8_t* in, const std::uint8_t* prior,
              std::uint8_t* out, int width) {
  switch (filter) {
    case 0: unfilter_none<C>(in, out, width); return true;
    case 1: unfilter_sub<C>(in, out, width); return true;
    case 2: unfilter_up<C>(in, prior, out, width); return true;
    case 3: unfilter_average<C>(in, prior, out, width); return true;
    case 4: unfilter_paeth<C>(in, prior, out, width); return true;
    default: return false;
  }
}

}  // namespace

bool png_unfilter_available() { return true; }

bool unfilter_row_to_rgba(std::uint8_t filter, const std::uint8_t* filtered,
                          const std::uint8_t* prior, std::uint8_t* out, int width, int channels) {
  switch (channels) {
    case 1: return unfilter<1>(filter, filtered, prior, out, width);
    case 2: return unfilter<2>(filter, filtered, prior, out, width);
    case 3: return unfilter<3>(filter, filtered, prior, out, width);
    case 4: return unfilter<4>(filter, filtered, prior, out, width);
    default: return false;
  }
}

#else  // no SSE2: libpng does all the work

bool png_unfilter_available() { return false; }

bool unfilter_row_to_rgba(std::uint8_t, const std::uint8_t*, const std::uint8_t*, std::uint8_t*,
                          int, int) {
  return false;
}

#endif

}  // namespace pelorin
