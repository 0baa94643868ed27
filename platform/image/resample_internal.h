// The resampler's filter weights and its horizontal convolution, shared by
// resample.cpp and the variants of the convolution: resample_scalar.cpp,
// which every build compiles, and resample_sse2.cpp, which x86-64 uses. Both
// variants give the same bytes for the same row; the tests hold them to it.
// Not for use outside the image layer.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include "platform/image/resample.h"

namespace pelorin::resample_internal {

// Weights are 16-bit fixed point with 14 fraction bits: wide enough for the
// negative lobes and the slight overshoot of Lanczos, narrow enough for the
// 16 x 16 -> 32 bit multiply-add that the horizontal pass is built on.
constexpr int kWeightBits = 14;
constexpr int kWeightOne = 1 << kWeightBits;
constexpr int kRoundHalf = 1 << (kWeightBits - 1);

// For every output position, the first source index and the weights of the
// source pixels that make it, padded to a common tap count with zeros so the
// inner loops have a fixed length.
struct Kernel {
  int taps = 0;
  std::vector<int> first;             // per output position
  std::vector<std::int16_t> weights;  // output position * taps
  // The same weights two by two, packed for the 16-bit multiply-add and
  // repeated four times (one per channel) so the inner loop loads them
  // ready-made: (output position * pair_count + pair) * 4, an odd tap count
  // padded with a zero.
  int pair_count = 0;
  std::vector<std::int32_t> pairs;
};

// The weights that take `in_size` samples to `out_size`.
// REQUIRES: in_size >= 1, out_size >= 1.
Kernel make_kernel(int in_size, int out_size, ResampleFilter filter);

// A sum of weighted samples, rounded by kRoundHalf beforehand, as a byte.
inline std::uint8_t clamp_to_byte(int v) {
  return static_cast<std::uint8_t>(std::clamp(v >> kWeightBits, 0, 255));
}

// One row of premultiplied RGBA, `kernel`-resampled horizontally: `src` holds
// `in_width` pixels, `dst` receives `out_width`.
// REQUIRES: `kernel` was made for in_width -> out_width.
void convolve_row_scalar(const std::uint8_t* src, int in_width, std::uint8_t* dst,
                         const Kernel& kernel, int out_width);
#if defined(__SSE2__)
void convolve_row_sse2(const std::uint8_t* src, int in_width, std::uint8_t* dst,
                       const Kernel& kernel, int out_width);
#endif

// The variant this build uses.
inline void convolve_row(const std::uint8_t* src, int in_width, std::uint8_t* dst,
                         const Kernel& kernel, int out_width) {
#if defined(__SSE2__)
  convolve_row_sse2(src, in_width, dst, kernel, out_width);
#else
  convolve_row_scalar(src, in_width, dst, kernel, out_width);
#endif
}

}  // namespace pelorin::resample_internal
