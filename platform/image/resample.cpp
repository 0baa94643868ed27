#include "platform/image/resample.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/image/premultiply.h"
#include "platform/image/resample_internal.h"
#include "platform/parallel/parallel_for.h"

namespace pelorin {

namespace {

// Below this many pixels (of the source or the result, whichever is more) a
// resize stays on the calling thread. The engine resizes bands of 256 rows
// from a thread per gore, all at once; every such band of a picture narrower
// than 32768 pixels stays below, so those threads are not each multiplied by
// the core count. A resize of this size takes 25 to 60 ms on one core, where
// starting a thread per core costs about a millisecond.
constexpr long long kParallelPixels = 1LL << 23;

// Small enough that every core gets several bands of a pass (the preview's
// vertical pass makes only 480 rows), large enough that a band's set-up
// is lost in its work.
constexpr int kParallelBandRows = 8;

double triangle(double x) {
  x = std::fabs(x);
  return x < 1.0 ? 1.0 - x : 0.0;
}

double sinc(double x) {
  if (x == 0.0) return 1.0;
  x *= std::numbers::pi;
  return std::sin(x) / x;
}

double lanczos3(double x) { return std::fabs(x) < 3.0 ? sinc(x) * sinc(x / 3.0) : 0.0; }

}  // namespace

namespace resample_internal {

Kernel make_kernel(int in_size, int out_size, ResampleFilter filter) {
  const double support_of_filter = filter == ResampleFilter::kLanczos ? 3.0 : 1.0;
  double (*function)(double) = filter == ResampleFilter::kLanczos ? lanczos3 : triangle;
  const double scale = static_cast<double>(in_size) / out_size;
  // A reduction widens the kernel by its factor, so every source pixel
  // contributes and the result is anti-aliased.
  const double filter_scale = std::max(scale, 1.0);
  const double support = support_of_filter * filter_scale;
  Kernel kernel;
  kernel.taps = std::min(static_cast<int>(std::ceil(support)) * 2 + 1, in_size);
  kernel.first.resize(out_size);
  kernel.weights.assign(static_cast<std::size_t>(out_size) * kernel.taps, 0);
  std::vector<double> w(kernel.taps);
  for (int i = 0; i < out_size; ++i) {
    const double center = (i + 0.5) * scale;
    int lo = std::max(static_cast<int>(std::floor(center - support + 0.5)), 0);
    int hi = std::min(static_cast<int>(std::floor(center + support + 0.5)), in_size);
    if (hi - lo > kernel.taps) hi = lo + kernel.taps;
    double sum = 0.0;
    for (int x = lo; x < hi; ++x) {
      w[x - lo] = function((x + 0.5 - center) / filter_scale);
      sum += w[x - lo];
    }
    // Keep the window inside the image and of the common tap count: slide
    // it left at the right edge (the extra taps weigh zero).
    const int start = std::min(lo, in_size - kernel.taps);
    kernel.first[i] = start;
    std::int16_t* out = &kernel.weights[static_cast<std::size_t>(i) * kernel.taps];
    int total = 0;
    int largest = lo - start;
    for (int x = lo; x < hi; ++x) {
      const double normalised = sum != 0.0 ? w[x - lo] / sum : 0.0;
      const int q = static_cast<int>(std::lround(normalised * kWeightOne));
      out[x - start] = static_cast<std::int16_t>(q);
      total += q;
      if (std::abs(q) > std::abs(out[largest])) largest = x - start;
    }
    // The rounding remainder goes to the largest weight, so the weights sum to
    // exactly one and a flat area stays exactly flat.
    out[largest] = static_cast<std::int16_t>(out[largest] + (kWeightOne - total));
  }
  kernel.pair_count = (kernel.taps + 1) / 2;
  kernel.pairs.assign(static_cast<std::size_t>(out_size) * kernel.pair_count * 4, 0);
  for (int i = 0; i < out_size; ++i) {
    const std::int16_t* w = &kernel.weights[static_cast<std::size_t>(i) * kernel.taps];
    for (int k = 0; k < kernel.taps; ++k) {
      const auto bits = static_cast<std::uint32_t>(static_cast<std::uint16_t>(w[k]));
      std::int32_t* pair =
          &kernel.pairs[(static_cast<std::size_t>(i) * kernel.pair_count + k / 2) * 4];
      for (int c = 0; c < 4; ++c) pair[c] |= static_cast<std::int32_t>(bits << (16 * (k % 2)));
    }
  }
  return kernel;
}

}  // namespace resample_internal

namespace {

using resample_internal::clamp_to_byte;
using resample_internal::convolve_row;
using resample_internal::Kernel;
using resample_internal::kRoundHalf;
using resample_internal::make_kernel;

// How the rows of each pass are shared out: bands of `band_rows` rows on up
// to `max_threads` threads (parallel_for's meaning). Every row is computed
// alone, from the same inputs, so the result never depends on these.
struct Spread {
  int band_rows;
  std::size_t max_threads;
};

constexpr Spread kOneBand{std::numeric_limits<int>::max(), 1};

// Horizontal pass over every row; rows come in straight, leave premultiplied
// (unless `unpremultiply_output`, for a horizontal-only resize).
RgbaImage resize_horizontally(RgbaView image, int width, ResampleFilter filter,
                              bool unpremultiply_output, const Spread& spread) {
  const Kernel kernel = make_kernel(image.width(), width, filter);
  RgbaImage out = RgbaImage::uninitialized(width, image.height());
  parallel::parallel_for_bands(
      image.height(), spread.band_rows,
      [&](int top, int rows) {
        std::vector<std::uint8_t> row;
        for (int y = top; y < top + rows; ++y) {
          // An opaque row is its own premultiplied form, and its result is
          // opaque too (the weights sum to exactly one).
          if (row_is_opaque(image.row(y), image.width())) {
            convolve_row(image.row(y), image.width(), out.row(y), kernel, width);
            continue;
          }
          row.resize(image.stride());
          premultiply_row(image.row(y), row.data(), image.width());
          convolve_row(row.data(), image.width(), out.row(y), kernel, width);
          if (unpremultiply_output) unpremultiply_row(out.row(y), width);
        }
      },
      spread.max_threads);
  return out;
}

// Vertical pass over premultiplied rows; the result is straight alpha.
RgbaImage resize_vertically(RgbaView premultiplied, int height, ResampleFilter filter,
                            const Spread& spread) {
  const Kernel kernel = make_kernel(premultiplied.height(), height, filter);
  const std::size_t n = premultiplied.stride();
  RgbaImage out = RgbaImage::uninitialized(premultiplied.width(), height);
  parallel::parallel_for_bands(
      height, spread.band_rows,
      [&](int top, int rows) {
        std::vector<int> acc(n);
        for (int y = top; y < top + rows; ++y) {
          std::fill(acc.begin(), acc.end(), kRoundHalf);
          const std::int16_t* w = &kernel.weights[static_cast<std::size_t>(y) * kernel.taps];
          for (int k = 0; k < kernel.taps; ++k) {
            if (w[k] == 0) continue;
            const std::uint8_t* src = premultiplied.row(kernel.first[y] + k);
            const int weight = w[k];
            for (std::size_t j = 0; j < n; ++j) acc[j] += weight * src[j];
          }
          std::uint8_t* dst = out.row(y);
          for (std::size_t j = 0; j < n; ++j) dst[j] = clamp_to_byte(acc[j]);
          unpremultiply_row(dst, premultiplied.width());
        }
      },
      spread.max_threads);
  return out;
}

RgbaImage premultiplied_copy(RgbaView image, const Spread& spread) {
  RgbaImage premultiplied = RgbaImage::uninitialized(image.width(), image.height());
  parallel::parallel_for_bands(
      image.height(), spread.band_rows,
      [&](int top, int rows) {
        for (int y = top; y < top + rows; ++y) {
          premultiply_row(image.row(y), premultiplied.row(y), image.width());
        }
      },
      spread.max_threads);
  return premultiplied;
}

void check_resize(RgbaView image, int width, int height) {
  if (width < 1 || height < 1) {
    throw std::invalid_argument("cannot resize to " + std::to_string(width) + " x " +
                                std::to_string(height) + " pixels");
  }
  if (image.empty()) throw std::invalid_argument("cannot resize an empty image");
}

RgbaImage resize_spread(RgbaView image, int width, int height, ResampleFilter filter,
                        const Spread& spread) {
  check_resize(image, width, height);
  if (width == image.width() && height == image.height()) {
    // The caller asked for a new image of the same size: this copy is the result.
    return image.clone();
  }
  if (height == image.height()) return resize_horizontally(image, width, filter, true, spread);
  if (width == image.width()) {
    return resize_vertically(premultiplied_copy(image, spread), height, filter, spread);
  }
  return resize_vertically(resize_horizontally(image, width, filter, false, spread), height,
                           filter, spread);
}

}  // namespace

RgbaImage resize(RgbaView image, int width, int height, ResampleFilter filter) {
  const long long work = std::max(static_cast<long long>(image.width()) * image.height(),
                                  static_cast<long long>(width) * height);
  if (work < kParallelPixels) return resize_spread(image, width, height, filter, kOneBand);
  return resize_spread(image, width, height, filter, {kParallelBandRows, 0});
}

RgbaImage resize_in_bands(RgbaView image, int width, int height, ResampleFilter filter,
                          int band_rows, std::size_t max_threads) {
  if (band_rows < 1) {
    throw std::invalid_argument("cannot resize in bands of " + std::to_string(band_rows) +
                                " rows");
  }
  return resize_spread(image, width, height, filter, {band_rows, max_threads});
}

}  // namespace pelorin
