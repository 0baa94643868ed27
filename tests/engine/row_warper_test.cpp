#include "engine/row_warper.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

namespace pelorin {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
using Row = std::vector<std::uint8_t>;

// Random pixels; with `opaque` every alpha is 255, so a drawn row never has a
// transparent pixel and its span can be read off the alpha channel.
RgbaImage random_segment(int width, int height, unsigned seed, bool opaque = false) {
  RgbaImage image(width, height);
  std::mt19937 rng(seed);
  for (std::size_t i = 0; i < image.size_bytes(); ++i) {
    image.data()[i] = (opaque && i % 4 == 3) ? 255 : static_cast<std::uint8_t>(rng());
  }
  return image;
}

RgbaImage warp(const RgbaImage& segment, const WarpValues& v) {
  return warp_to_gore_symmetric_cv2(segment, v.mode, v.strength, v.bias, v.p1, v.p2,
                                    v.flat_center, v.slope_width, v.min_row_width, v.invert,
                                    v.frequency, v.f_top, v.f_bottom);
}

// What the gore's row must hold: source row `y` resized on its own, as an
// image one pixel high, to `row_width`, at `paste_x` on a transparent row of
// `canvas_width` pixels. A `row_width` of 0 is a skipped row.
Row expected_row(const RgbaImage& segment, int y, int row_width, int paste_x, int canvas_width) {
  Row row(static_cast<std::size_t>(canvas_width) * 4, 0);
  if (row_width == 0) return row;
  cv::Mat src(1, segment.width(), CV_8UC4, const_cast<std::uint8_t*>(segment.row(y)));
  cv::Mat one;
  cv::resize(src, one, cv::Size(row_width, 1), 0.0, 0.0, cv::INTER_LANCZOS4);
  std::memcpy(row.data() + static_cast<std::size_t>(paste_x) * 4, one.data,
              static_cast<std::size_t>(row_width) * 4);
  return row;
}

Row gore_row(const RgbaImage& gore, int y) {
  return Row(gore.row(y), gore.row(y) + gore.stride());
}

// Row y drawn `row_width` wide and centred by the integer rule.
void expect_centred_row(const RgbaImage& gore, const RgbaImage& segment, int y, int row_width) {
  const int paste_x = gore.width() / 2 - row_width / 2;
  EXPECT_EQ(gore_row(gore, y), expected_row(segment, y, row_width, paste_x, gore.width()))
      << "row " << y << ", width " << row_width;
}

// The factor that makes "frustum" draw rows exactly `row_width` pixels wide.
double factor_for(int row_width, int segment_width) {
  return (row_width + 0.5) / segment_width;
}

TEST(RowWarper, BatchedRowsEqualTheOneRowResize) {
  // Every row of a constant profile has one width, so all rows of a segment
  // share resize calls; more than 64 rows also split into several calls.
  struct Size {
    int width;
    int height;
  };
  const Size sizes[] = {{1, 70}, {2, 9}, {3, 9}, {7, 130}, {80, 67}, {1799, 5}, {2500, 3}};
  for (const Size& s : sizes) {
    const int w = s.width;
    const RgbaImage segment = random_segment(w, s.height, static_cast<unsigned>(w));
    struct Target {
      int row_width;
      bool shrink;  // reached through the 0.001 floor outside "frustum"
    };
    const Target targets[] = {{1, false}, {2, false}, {3, false},
                              {std::max(1, static_cast<int>(w * 0.001)), true},
                              {std::max(1, w / 2), false}, {w, false}, {w + 1, false},
                              {2 * w, false}};
    for (const Target& t : targets) {
      const int target = t.row_width;
      if (target > 2 * w) continue;
      SCOPED_TRACE(std::to_string(w) + " -> " + std::to_string(target));
      WarpValues v{.mode = "frustum",
                   .f_top = factor_for(target, w),
                   .f_bottom = factor_for(target, w)};
      if (t.shrink) v = WarpValues{.mode = "none", .min_row_width = 0, .invert = true};
      const RgbaImage gore = warp(segment, v);
      ASSERT_EQ(gore.width(), target);
      ASSERT_EQ(gore.height(), s.height);
      for (int y = 0; y < s.height; ++y) expect_centred_row(gore, segment, y, target);
    }
  }
}

TEST(RowWarper, RowsAreCentredByTheIntegerRule) {
  struct Case {
    int canvas_width;
    int row_width;
    int left;
    int right;
  };
  const Case cases[] = {{5, 4, 0, 1}, {5, 2, 1, 2}, {6, 3, 2, 1},
                        {6, 5, 1, 0}, {6, 4, 1, 1}, {7, 7, 0, 0}};
  const RgbaImage segment = random_segment(10, 2, 3, /*opaque=*/true);
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.canvas_width) + "/" + std::to_string(c.row_width));
    // Frequency 0.5 puts the two rows at phases 0 and 0.5: the top row gets
    // f_top, the bottom row the mean of f_top and f_bottom.
    const double top = factor_for(c.row_width, 10);
    const double bottom = 2.0 * factor_for(c.canvas_width, 10) - top;
    const RgbaImage gore =
        warp(segment, {.mode = "frustum", .frequency = 0.5, .f_top = top, .f_bottom = bottom});
    ASSERT_EQ(gore.width(), c.canvas_width);
    EXPECT_EQ(gore_row(gore, 0), expected_row(segment, 0, c.row_width, c.left, c.canvas_width));
    EXPECT_EQ(c.left + c.row_width + c.right, c.canvas_width);
  }
}

TEST(RowWarper, CosGoreOfAnEvenHeightIsOnePixelNarrower) {
  struct Case {
    int height;
    int canvas_width;
  };
  // 480 rows miss the middle position 0.5: the peak is about 0.9999946.
  for (const Case& c : {Case{480, 79}, Case{481, 80}}) {
    SCOPED_TRACE(c.height);
    const RgbaImage segment = random_segment(80, c.height, 5, /*opaque=*/true);
    const RgbaImage gore = warp(segment, {});
    ASSERT_EQ(gore.width(), c.canvas_width);
    ASSERT_EQ(gore.height(), c.height);
    int drawn_rows = 0;
    for (int y = 0; y < c.height; ++y) {
      int row_width = 0;
      for (int x = 0; x < gore.width(); ++x) row_width += gore.pixel(x, y)[3] != 0;
      drawn_rows += row_width > 0;
      expect_centred_row(gore, segment, y, row_width);
    }
    // The four rows at each tip have factors below 2/80: 1 pixel wide, under
    // min_row_width 2, so they stay transparent.
    EXPECT_EQ(gore_row(gore, 3), Row(gore.stride(), 0));
    EXPECT_EQ(gore_row(gore, c.height - 4), Row(gore.stride(), 0));
    EXPECT_EQ(drawn_rows, c.height - 8);
  }
}

TEST(RowWarper, RowWidthRules) {
  // The warp values these cases vary; a table of WarpValues itself, with its
  // std::string, sets off a false -Wmaybe-uninitialized in GCC 12.
  struct Values {
    const char* mode = "cos";
    double strength = 1.0;
    double min_row_width = 2;
    bool invert = false;
    double f_top = 1.0;
    double f_bottom = 1.0;
  };
  struct Case {
    const char* what;
    int width;
    int height;
    Values values;
    int canvas_width;
    std::vector<int> row_widths;  // 0 = transparent row
  };
  const Values zero_factor{.mode = "none", .invert = true};  // profile 0.0 everywhere
  auto with_min = [](Values v, double min_row_width) {
    v.min_row_width = min_row_width;
    return v;
  };
  const Case cases[] = {
      // Outside "frustum" a factor is at least 0.001 and a row at least 1 pixel.
      {"0.001 of 2500 is drawn at 2", 2500, 2, zero_factor, 2, {2, 2}},
      {"2 pixels under min 2.5 are skipped", 2500, 2, with_min(zero_factor, 2.5), 2, {0, 0}},
      {"3 pixels under min 2.5 are drawn", 3000, 2, with_min(zero_factor, 2.5), 3, {3, 3}},
      {"1 pixel is skipped under min 2", 100, 2, zero_factor, 1, {0, 0}},
      {"1 pixel is drawn under min 1", 100, 2, with_min(zero_factor, 1), 1, {1, 1}},
      {"negative min skips nothing", 100, 1, with_min(zero_factor, -3), 1, {1}},
      {"NaN min skips nothing", 100, 1, with_min(zero_factor, kNaN), 1, {1}},
      // "frustum": only rows below one pixel are skipped, whatever the minimum.
      {"frustum draws 1 pixel under min 5", 10, 2,
       {.mode = "frustum", .min_row_width = 5, .f_top = 0.1, .f_bottom = 0.1}, 1, {1, 1}},
      {"frustum skips 0.9 pixel under min 0", 10, 2,
       {.mode = "frustum", .min_row_width = 0, .f_top = 0.09, .f_bottom = 0.09}, 1, {0, 0}},
      {"frustum 0/0 is one transparent column", 10, 4,
       {.mode = "frustum", .f_top = 0.0, .f_bottom = 0.0}, 1, {0, 0, 0, 0}},
      {"frustum above 2 is drawn at twice the width", 10, 2,
       {.mode = "frustum", .f_top = 2.5, .f_bottom = 2.5}, 20, {20, 20}},
      {"inverted frustum above 1 is skipped", 10, 2,
       {.mode = "frustum", .invert = true, .f_top = 3.0, .f_bottom = 3.0}, 1, {0, 0}},
      // Only the exact name takes the "frustum" rules: an unknown mode inverted
      // is 0.0, floored to 0.001 and drawn 1 pixel wide under min 1.
      {"Frustum in other letters keeps the floor", 10, 2,
       {.mode = "Frustum", .min_row_width = 1, .invert = true}, 1, {1, 1}},
      // Non-finite profile values, reached through the parameters.
      {"NaN becomes the smallest row", 3000, 2, {.strength = kNaN}, 3, {3, 3}},
      {"NaN in frustum is skipped", 10, 2,
       {.mode = "frustum", .f_top = kNaN, .f_bottom = kNaN}, 1, {0, 0}},
      {"+inf is the full width, not twice it", 30, 5, {.mode = "bulge", .strength = -1.0}, 40,
       {30, 40, 30, 40, 30}},
      {"-inf becomes the smallest row", 3000, 2,
       {.mode = "bulge", .strength = -1.0, .invert = true}, 3, {3, 3}},
      {"-inf in frustum is skipped", 10, 2,
       {.mode = "frustum", .strength = -1.0, .f_top = 1.0, .f_bottom = 0.0}, 1, {0, 0}},
      // A segment one pixel wide: only factors of 2 give 2 pixels.
      {"1 pixel wide cos is transparent", 1, 5, {}, 1, {0, 0, 0, 0, 0}},
      {"1 pixel wide rows at factor 2 are drawn", 1, 3, {.mode = "exp", .strength = -1.0}, 2,
       {2, 0, 2}},
      // One row sits at position 0.0, the profile's top value.
      {"one cos row of 100 is skipped", 100, 1, {}, 1, {0}},
      {"one cos row of 2000 is drawn", 2000, 1, {}, 2, {2}},
      {"one frustum row takes f_top", 10, 1, {.mode = "frustum", .f_top = 0.5, .f_bottom = 9.0},
       5, {5}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_EQ(c.row_widths.size(), static_cast<std::size_t>(c.height));
    const RgbaImage segment = random_segment(c.width, c.height, 11);
    const Values& v = c.values;
    const RgbaImage gore = warp(segment, {.mode = v.mode,
                                          .strength = v.strength,
                                          .min_row_width = v.min_row_width,
                                          .invert = v.invert,
                                          .f_top = v.f_top,
                                          .f_bottom = v.f_bottom});
    ASSERT_EQ(gore.width(), c.canvas_width);
    ASSERT_EQ(gore.height(), c.height);
    for (int y = 0; y < c.height; ++y) {
      expect_centred_row(gore, segment, y, c.row_widths[static_cast<std::size_t>(y)]);
    }
  }
}

TEST(RowWarper, BottomRowSitsExactlyAtPositionOne) {
  // For these heights (height - 1) * (1 / (height - 1)) rounds below 1.0; at
  // exactly 1.0 a "frustum" phase wraps to 0, so the bottom row gets f_top
  // like the top row, not nearly f_bottom.
  for (int height : {50, 99}) {
    SCOPED_TRACE(height);
    const RgbaImage segment = random_segment(20, height, 23);
    const RgbaImage gore = warp(segment, {.mode = "frustum", .f_top = 0.25, .f_bottom = 0.85});
    expect_centred_row(gore, segment, 0, 5);
    expect_centred_row(gore, segment, height - 1, 5);
  }
}

TEST(RowWarper, RefusesAnEmptySegment) {
  const RgbaImage empty(0, 4);
  try {
    warp(empty, {});
    FAIL() << "an empty segment was warped";
  } catch (const std::invalid_argument& e) {
    EXPECT_NE(std::string(e.what()).find("empty segment"), std::string::npos) << e.what();
  }
}

TEST(RowWarper, SegmentWithoutRowsGivesAnEmptyGore) {
  const RgbaImage gore = warp(RgbaImage(5, 0), {});
  EXPECT_EQ(gore.width(), 1);
  EXPECT_EQ(gore.height(), 0);
}

TEST(RowWarper, WorkerPassesEveryWarpValueInItsPlace) {
  const WarpValues cases[] = {
      {"frustum", 2.0, 0.1, 0.3, 0.7, 0.5, 0.3, 2, true, 1.5, 0.2, 0.9},
      {"tri_curve", 0.5, 0.05, 0.9, 0.2, 0.5, 0.3, 3, false, 2.0, 1.0, 1.0},
      {"hex_curve", 1.5, -0.1, 0.3, 0.7, 0.4, 0.2, 1, false, 1.0, 1.0, 1.0},
  };
  const RgbaImage segment = random_segment(40, 30, 17);
  for (const WarpValues& v : cases) {
    SCOPED_TRACE(v.mode);
    // The task owns its segment, so it gets its own copy.
    const RgbaImage gore = _warp_worker(WarpTask{segment.clone(), v});
    const RgbaImage direct = warp(segment, v);
    ASSERT_EQ(gore.width(), direct.width());
    ASSERT_EQ(gore.height(), direct.height());
    EXPECT_EQ(0, std::memcmp(gore.data(), direct.data(), gore.size_bytes()));
  }
}

TEST(RowWarper, PredictedWidthIsTheWarpedGoresWidth) {
  constexpr double kInf = std::numeric_limits<double>::infinity();
  // As in RowWidthRules, the varied values stand apart from WarpValues itself.
  struct Case {
    const char* mode;
    int width;
    int height;
    double strength = 1.0;
    double bias = 0.0;
    bool invert = false;
    double f_top = 1.0;
    double f_bottom = 1.0;
  };
  const Case cases[] = {
      {"cos", 37, 20},
      {"cos", 37, 21, 1.0, 0.0, true},
      {"sharp", 50, 13, 2.5},
      {"bulge", 23, 40, 0.5, 0.2},
      {"linear", 64, 9},
      {"exp", 31, 17, 1.5},
      {"sin", 40, 11},
      {"tri_curve", 29, 16},
      {"hex_curve", 29, 16, 1.5, -0.1},
      {"none", 19, 5, 1.0, 0.0, true},
      {"frustum", 10, 6, 1.0, 0.0, false, 2.5, 3.0},
      {"frustum", 10, 6, 1.0, 0.0, false, 0.3, 1.7},
      {"frustum", 10, 4, 1.0, 0.0, false, 0.0, 0.0},
      {"frustum", 10, 4, 1.0, 0.0, true, 3.0, 3.0},
      {"frustum", 10, 4, 1.0, 0.0, false, kNaN, kInf},
      {"frustum", 10, 4, 1.0, 0.0, false, -kInf, 0.5},
      {"cos", 15, 8, kNaN},
      {"cos", 15, 8, kInf},
      {"cos", 15, 8, -kInf, kNaN},
      {"sharp", 15, 8, 1.0, kInf},
      {"cos", 25, 1},
      {"frustum", 25, 1, 1.0, 0.0, false, 1.8, 0.2},
      {"exp", 1, 1},
      {"cos", 5, 0},
      {"no_such_mode", 12, 7},
  };
  for (const Case& c : cases) {
    WarpValues v;
    v.mode = c.mode;
    v.strength = c.strength;
    v.bias = c.bias;
    v.invert = c.invert;
    v.f_top = c.f_top;
    v.f_bottom = c.f_bottom;
    SCOPED_TRACE(std::string(c.mode) + " " + std::to_string(c.width) + " x " +
                 std::to_string(c.height) + " strength " + std::to_string(c.strength));
    EXPECT_EQ(gore_width(c.width, c.height, v), warp(random_segment(c.width, c.height, 5), v).width());
  }
  // What the warper refuses before it draws, the prediction refuses alike.
  EXPECT_THROW(gore_width(0, 4, {}), std::invalid_argument);
  WarpValues doubled;
  doubled.mode = "frustum";
  doubled.f_top = doubled.f_bottom = 2.0;
  EXPECT_THROW(gore_width(1 << 30, 1, doubled), std::length_error);
}

}  // namespace
}  // namespace pelorin
