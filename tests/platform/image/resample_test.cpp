#include "platform/image/resample.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <numbers>
#include <optional>
#include <vector>

#include "platform/image/compose.h"
#include "platform/image/premultiply.h"
#include "platform/image/resample_internal.h"
#include "platform/parallel/thread_start.h"

namespace pelorin {
namespace {

// A deterministic pattern that exercises every channel.
RgbaImage pattern(int w, int h, bool opaque) {
  RgbaImage image(w, h);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      std::uint8_t* p = image.pixel(x, y);
      p[0] = static_cast<std::uint8_t>((x * 37 + y * 11) % 256);
      p[1] = static_cast<std::uint8_t>((x * 5 + y * 71) % 256);
      p[2] = static_cast<std::uint8_t>(((x ^ y) * 29) % 256);
      p[3] = opaque ? 255 : static_cast<std::uint8_t>((x * 13 + y * 7) % 256);
    }
  }
  return image;
}

// pattern()'s translucent form with every third row opaque, so a resize
// meets both kinds of row, in runs that band edges cut through.
RgbaImage mixed_pattern(int w, int h) {
  RgbaImage image = pattern(w, h, false);
  for (int y = 0; y < h; y += 3) {
    for (int x = 0; x < w; ++x) image.pixel(x, y)[3] = 255;
  }
  return image;
}

// FNV-1a over the pixel bytes.
std::uint64_t digest(const RgbaImage& image) {
  std::uint64_t h = 14695981039346656037ull;
  for (std::size_t i = 0; i < image.size_bytes(); ++i) {
    h = (h ^ image.data()[i]) * 1099511628211ull;
  }
  return h;
}

bool same_pixels(const RgbaImage& a, const RgbaImage& b) {
  return a.width() == b.width() && a.height() == b.height() &&
         std::equal(a.data(), a.data() + a.size_bytes(), b.data());
}

// Gives the weight at distance x from the kernel's centre. Bilinear is a triangle of radius 1;
// Lanczos has radius 3 and negative parts, for example about -0.135 at 1.5. Those let a result
// overshoot the range of the input. The sinc needs its own case at 0, where the formula would
// divide 0 by 0.
double reference_filter(double x, ResampleFilter filter) {
  x = std::fabs(x);
  if (filter == ResampleFilter::kBilinear) return x < 1 ? 1 - x : 0;
  if (x >= 3) return 0;
  auto sinc = [](double t) {
    return t == 0 ? 1.0 : std::sin(t * std::numbers::pi) / (t * std::numbers::pi);
  };
  return sinc(x) * sinc(x / 3);
}

// A plain double-precision separable resampler over the colour channels of an
// opaque image: the figures the fixed-point resampler must reproduce.
std::vector<double> reference_resize_1d(const std::vector<double>& in, int out_size,
                                        ResampleFilter filter) {
  const int in_size = static_cast<int>(in.size());
  const double scale = static_cast<double>(in_size) / out_size;
  // The kernel widens for reductions only. From 40 to 13 pixels the scale is 3.08 and a Lanczos
  // kernel reaches 9.2 source pixels each way; for an enlargement the factor stays 1.
  const double fscale = std::max(scale, 1.0);
  const double support = (filter == ResampleFilter::kLanczos ? 3.0 : 1.0) * fscale;
  std::vector<double> out(out_size);
  for (int i = 0; i < out_size; ++i) {
    // Pixel centres lie at half positions, so the centre of output pixel i is mapped and not its
    // left edge. Reducing 3 pixels to 1 puts it at 1.5, the middle of the source.
    const double center = (i + 0.5) * scale;
    // The range is half-open and cut to the source. For 3 pixels to 1 with Lanczos the support is
    // 9, which would give -7 to 11 and becomes 0 to 3.
    const int lo = std::max(0, static_cast<int>(std::floor(center - support + 0.5)));
    const int hi = std::min(in_size, static_cast<int>(std::floor(center + support + 0.5)));
    double sum = 0, acc = 0;
    for (int x = lo; x < hi; ++x) {
      const double w = reference_filter((x + 0.5 - center) / fscale, filter);
      sum += w;
      acc += w * in[x];
    }
    // Dividing by the sum of the weights in use keeps the brightness right at the borders, where
    // part of the kernel is cut off.
    out[i] = acc / sum;
  }
  return out;
}

TEST(Resize, MatchesAPlainConvolutionOnOpaqueImages) {
  struct Case {
    int in_w, in_h, out_w, out_h;
    ResampleFilter filter;
  };
  const Case cases[] = {
      {40, 30, 41, 30, ResampleFilter::kLanczos},   // the width correction's small stretch
      {40, 30, 13, 30, ResampleFilter::kLanczos},   // reduction, horizontal only
      {40, 30, 40, 7, ResampleFilter::kLanczos},    // vertical only
      {40, 30, 17, 11, ResampleFilter::kBilinear},  // the preview shrink
      {7, 5, 23, 19, ResampleFilter::kBilinear},    // enlargement
      {3, 2, 1, 1, ResampleFilter::kLanczos},       // to a single pixel
      {1, 4, 3, 4, ResampleFilter::kLanczos},       // a one-pixel gore widened
      {2, 3, 5, 3, ResampleFilter::kLanczos},       // fewer source pixels than taps
  };
  for (const Case& c : cases) {
    // With an opaque source premultiplication changes nothing, so the colour channels can be
    // compared with a reference that knows no alpha.
    const RgbaImage in = pattern(c.in_w, c.in_h, true);
    const RgbaImage out = resize(in, c.out_w, c.out_h, c.filter);
    ASSERT_EQ(out.width(), c.out_w);
    ASSERT_EQ(out.height(), c.out_h);
    for (int ch = 0; ch < 3; ++ch) {
      // Horizontal first, then vertical, in double precision.
      std::vector<std::vector<double>> rows(c.in_h);
      for (int y = 0; y < c.in_h; ++y) {
        std::vector<double> row(c.in_w);
        for (int x = 0; x < c.in_w; ++x) row[x] = in.pixel(x, y)[ch];
        rows[y] = c.out_w == c.in_w ? row : reference_resize_1d(row, c.out_w, c.filter);
      }
      for (int x = 0; x < c.out_w; ++x) {
        std::vector<double> column(c.in_h);
        for (int y = 0; y < c.in_h; ++y) column[y] = rows[y][x];
        if (c.out_h != c.in_h) column = reference_resize_1d(column, c.out_h, c.filter);
        for (int y = 0; y < c.out_h; ++y) {
          // Lanczos can overshoot beside a sharp step, so the reference is cut to what a byte can
          // hold. This happens after both passes and not between them.
          const double expected = std::clamp(column[y], 0.0, 255.0);
          // The fixed-point kernel and the 8-bit intermediate allow one step per pass.
          EXPECT_NEAR(out.pixel(x, y)[ch], expected, 2.0)
              << c.in_w << "x" << c.in_h << " -> " << c.out_w << "x" << c.out_h << " at " << x
              << "," << y << " channel " << ch;
        }
      }
    }
    // Alpha gets no tolerance: the rounded fixed-point weights must still give full opacity, or
    // opaque images would turn slightly translucent.
    for (int y = 0; y < c.out_h; ++y) {
      for (int x = 0; x < c.out_w; ++x) ASSERT_EQ(out.pixel(x, y)[3], 255);
    }
  }
}

TEST(Resize, GivesTheBytesItAlwaysHasOnAnyNumberOfThreads) {
  // Digests of these results as the resampler made them on one thread, in
  // one pass over the rows. The last three are large enough for resize() to
  // share its rows out among threads.
  struct Case {
    int in_w, in_h, out_w, out_h;
    ResampleFilter filter;
    std::uint64_t digest;
  };
  const Case cases[] = {
      {40, 30, 41, 30, ResampleFilter::kLanczos, 0x0f85e5782a4fc768ull},
      {40, 30, 13, 30, ResampleFilter::kBilinear, 0xcf34c1a7101bf704ull},
      {40, 30, 40, 7, ResampleFilter::kLanczos, 0xeaafd8ddcc196ce7ull},
      {40, 30, 40, 73, ResampleFilter::kBilinear, 0x674dc4d6e19ff466ull},
      {40, 30, 17, 11, ResampleFilter::kBilinear, 0x2e018140e7573e09ull},
      {40, 30, 17, 11, ResampleFilter::kLanczos, 0x4f6376f8c1ac8608ull},
      {7, 5, 23, 19, ResampleFilter::kBilinear, 0x30e27034ab0953e4ull},
      {7, 5, 23, 19, ResampleFilter::kLanczos, 0x7fab097e843ee6ffull},
      {301, 203, 64, 37, ResampleFilter::kBilinear, 0xd622ffc646522ecbull},
      {301, 203, 97, 211, ResampleFilter::kLanczos, 0xbf3166560aed5d45ull},
      {3, 2, 1, 1, ResampleFilter::kLanczos, 0xaa4ece5bf6a10fb6ull},
      {2, 3, 5, 3, ResampleFilter::kLanczos, 0x8dd34d4e6a60f73full},
      {4500, 2000, 333, 127, ResampleFilter::kBilinear, 0xdc6a1659c390c69dull},
      {4500, 2000, 4573, 2000, ResampleFilter::kLanczos, 0x38149dc8078b3338ull},
      {4500, 2000, 4500, 1111, ResampleFilter::kBilinear, 0xb70a7e6d5410486cull},
  };
  for (const Case& c : cases) {
    const RgbaImage in = mixed_pattern(c.in_w, c.in_h);
    for (bool calling_thread_only : {false, true}) {
      // With no thread to be had, the calling thread does every band itself.
      std::optional<parallel::ThreadStartLimit> no_threads;
      if (calling_thread_only) no_threads.emplace(0);
      EXPECT_EQ(digest(resize(in, c.out_w, c.out_h, c.filter)), c.digest)
          << c.in_w << "x" << c.in_h << " -> " << c.out_w << "x" << c.out_h
          << (calling_thread_only ? " on the calling thread alone" : "");
    }
  }
}

TEST(Resize, BandsAndThreadsLeaveTheResultUnchanged) {
  // Band heights hold for every pass: over the source's rows in the
  // horizontal pass, the result's in the vertical one. Between them they
  // cut windows of the vertical kernel, meet heights they divide exactly
  // (30 by 10 and 15) and leave a short last band (30 and 11 by 7).
  struct Case {
    int in_w, in_h, out_w, out_h;
    ResampleFilter filter;
  };
  const Case cases[] = {
      {40, 30, 41, 30, ResampleFilter::kLanczos},   // horizontal only
      {40, 30, 40, 11, ResampleFilter::kLanczos},   // vertical only
      {40, 30, 17, 11, ResampleFilter::kBilinear},  // both, shrinking
      {40, 30, 17, 11, ResampleFilter::kLanczos},
      {13, 30, 29, 67, ResampleFilter::kBilinear},  // both, enlarging
      {301, 203, 64, 37, ResampleFilter::kBilinear},
  };
  for (const Case& c : cases) {
    const RgbaImage in = mixed_pattern(c.in_w, c.in_h);
    const RgbaImage one_pass = resize_in_bands(in, c.out_w, c.out_h, c.filter,
                                               std::numeric_limits<int>::max(), 1);
    for (int band_rows : {1, 2, 7, 10, 15, 64}) {
      for (std::size_t threads : {std::size_t{0}, std::size_t{3}}) {
        EXPECT_TRUE(same_pixels(
            resize_in_bands(in, c.out_w, c.out_h, c.filter, band_rows, threads), one_pass))
            << c.in_w << "x" << c.in_h << " -> " << c.out_w << "x" << c.out_h << " in bands of "
            << band_rows << " rows on " << threads << " threads";
      }
    }
  }
}

TEST(Resize, ToItsOwnSizeGivesAnIdenticalCopy) {
  // Pixel 0,1 has red 11 and alpha 7. Premultiplied to 8 bits, 11 x 7 / 255 rounds to 0 and the
  // red is lost, so equal bytes show that this size takes no such detour.
  const RgbaImage in = pattern(9, 4, false);
  const RgbaImage out = resize(in, 9, 4, ResampleFilter::kLanczos);
  EXPECT_NE(out.data(), in.data());
  EXPECT_TRUE(std::equal(in.data(), in.data() + in.size_bytes(), out.data()));
}

TEST(Resize, KeepsAFlatAreaFlat) {
  // Opaque: exactly. Translucent: uniformly, within the one step that 8-bit
  // premultiplication costs (201 x 130 / 255 = 102.5 comes back as 200).
  for (Rgba color : {Rgba{201, 7, 99, 255}, Rgba{201, 7, 99, 130}}) {
    const int tolerance = color.a == 255 ? 0 : 1;
    for (ResampleFilter filter : {ResampleFilter::kBilinear, ResampleFilter::kLanczos}) {
      // From a source of 31 by 17 these sizes shrink both axes, stretch one while shrinking the
      // other, and in the last case leave the height alone.
      for (auto [w, h] : {std::pair{5, 3}, std::pair{97, 3}, std::pair{1, 50}, std::pair{333, 17}}) {
        const RgbaImage out = resize(filled_image(31, 17, color), w, h, filter);
        // The first pixel is compared with the colour within the tolerance, then each pixel with
        // the first one exactly. An error may thus shift the whole area but not make it uneven.
        const std::uint8_t* first = out.pixel(0, 0);
        for (int c = 0; c < 4; ++c) {
          const int want = c == 0 ? color.r : c == 1 ? color.g : c == 2 ? color.b : color.a;
          ASSERT_NEAR(first[c], want, tolerance) << w << "x" << h << " channel " << c;
        }
        for (int y = 0; y < h; ++y) {
          for (int x = 0; x < w; ++x) {
            ASSERT_TRUE(std::equal(first, first + 4, out.pixel(x, y))) << w << "x" << h;
          }
        }
      }
    }
  }
}

TEST(Resize, TransparentPixelsLendNoColour) {
  // Opaque blue columns between fully transparent red ones: premultiplied
  // filtering must never let the red into a visible pixel.
  RgbaImage in(12, 6);
  for (int y = 0; y < 6; ++y) {
    for (int x = 0; x < 12; ++x) {
      std::uint8_t* p = in.pixel(x, y);
      // Columns 0 to 2 and 6 to 8 are transparent red, 3 to 5 and 9 to 11 opaque blue.
      const bool visible = (x / 3) % 2 == 1;
      p[0] = visible ? 0 : 255;
      p[2] = visible ? 255 : 0;
      p[3] = visible ? 255 : 0;
    }
  }
  for (ResampleFilter filter : {ResampleFilter::kBilinear, ResampleFilter::kLanczos}) {
    for (auto [w, h] : {std::pair{5, 6}, std::pair{17, 6}, std::pair{7, 4}}) {
      const RgbaImage out = resize(in, w, h, filter);
      for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
          const std::uint8_t* p = out.pixel(x, y);
          // The colour of a fully transparent result cannot be seen and is left unchecked.
          if (p[3] == 0) continue;
          EXPECT_EQ(p[0], 0) << "red bled into " << x << "," << y;
          // Blue equals alpha in each source pixel, so both get the same weighted sum and dividing
          // by alpha gives 255 again, whatever the coverage.
          EXPECT_EQ(p[2], 255) << x << "," << y;
        }
      }
    }
  }
}

TEST(Resize, StrongReductionAveragesInsteadOfSampling) {
  // One-pixel black and white stripes, reduced tenfold: a kernel that did not
  // widen would pick stripes and give black or white, not grey.
  RgbaImage in(200, 2);
  for (int x = 0; x < 200; ++x) {
    for (int y = 0; y < 2; ++y) {
      std::uint8_t* p = in.pixel(x, y);
      p[0] = p[1] = p[2] = x % 2 ? 255 : 0;
      p[3] = 255;
    }
  }
  for (ResampleFilter filter : {ResampleFilter::kBilinear, ResampleFilter::kLanczos}) {
    const RgbaImage out = resize(in, 20, 2, filter);
    // Output pixel 1 is centred on source position 15, so a bilinear kernel reaching 10 pixels
    // each way fits into the row from here to pixel 18. Lanczos reaches 30 and is still cut near
    // the ends, which the tolerance of 3 allows for.
    for (int x = 1; x < 19; ++x) EXPECT_NEAR(out.pixel(x, 0)[0], 127.5, 3.0) << x;
  }
}

struct ConvolutionRow {
  const char* kind;
  std::vector<std::uint8_t> pixels;
};

// One row of each kind the horizontal pass convolves, `width` pixels wide:
// premultiplied pixels whose alpha runs through 0, 255 and values between,
// and hard steps between 0 and 255 whose ringing the clamp to 0..255 cuts.
std::vector<ConvolutionRow> convolution_rows(int width) {
  const RgbaImage straight = pattern(width, 1, false);
  std::vector<std::uint8_t> premultiplied(straight.data(),
                                          straight.data() + straight.size_bytes());
  for (int x = 0; x < width; ++x) {
    premultiplied[x * 4 + 3] =
        static_cast<std::uint8_t>(x % 3 == 0 ? 0 : x % 3 == 1 ? 255 : 40 + x * 13 % 200);
  }
  premultiply_row(premultiplied.data(), premultiplied.data(), width);
  std::vector<std::uint8_t> steps(premultiplied.size());
  for (std::size_t i = 0; i < steps.size(); ++i) steps[i] = i / 4 / 3 % 2 ? 255 : 0;
  return {{"premultiplied", premultiplied}, {"steps", steps}};
}

// Source widths around the SIMD variant's steps of two and four taps, and
// windows that the right edge shifts left, at target widths that enlarge,
// keep and reduce.
TEST(ConvolveRow, Sse2GivesTheScalarBytes) {
#if !defined(__SSE2__)
  GTEST_SKIP() << "this build has no SSE2 variant";
#else
  using namespace resample_internal;
  for (ResampleFilter filter : {ResampleFilter::kBilinear, ResampleFilter::kLanczos}) {
    for (int in_width : {1, 2, 3, 4, 5, 6, 7, 8, 9, 15, 16, 17, 33, 301}) {
      for (int out_width : {1, 2, in_width / 3 + 1, in_width / 2 + 1, in_width - 1, in_width,
                            in_width + 1, 2 * in_width + 1, 3 * in_width + 2}) {
        if (out_width < 1) continue;
        const Kernel kernel = make_kernel(in_width, out_width, filter);
        for (const ConvolutionRow& row : convolution_rows(in_width)) {
          std::vector<std::uint8_t> scalar(static_cast<std::size_t>(out_width) * 4);
          std::vector<std::uint8_t> simd(scalar.size());
          convolve_row_scalar(row.pixels.data(), in_width, scalar.data(), kernel, out_width);
          convolve_row_sse2(row.pixels.data(), in_width, simd.data(), kernel, out_width);
          EXPECT_EQ(simd, scalar) << row.kind << " row, " << in_width << " -> " << out_width
                                  << " pixels, "
                                  << (filter == ResampleFilter::kLanczos ? "Lanczos" : "bilinear");
        }
      }
    }
  }
#endif
}

TEST(Resize, RefusesEmptyInputAndTargets) {
  const RgbaImage in = pattern(4, 4, true);
  EXPECT_THROW(resize(in, 0, 4, ResampleFilter::kBilinear), std::invalid_argument);
  EXPECT_THROW(resize(in, 4, -1, ResampleFilter::kLanczos), std::invalid_argument);
  EXPECT_THROW(resize(RgbaImage(), 4, 4, ResampleFilter::kLanczos), std::invalid_argument);
  EXPECT_THROW(resize_in_bands(in, 2, 2, ResampleFilter::kBilinear, 0, 0), std::invalid_argument);
}

}  // namespace
}  // namespace pelorin
