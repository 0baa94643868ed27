#include "engine/width_profile.h"

#include "engine/row_warper.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <string>
#include <vector>

namespace pelorin {
namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
const std::vector<double> kQuarters = {0.0, 0.25, 0.5, 0.75, 1.0};

// The warp values carry every parameter of warp_curve_np, with its defaults;
// min_row_width plays no part in the profile.
using Params = WarpValues;

std::vector<double> profile(const std::vector<double>& y, const Params& p) {
  return warp_curve_np(y, p.mode, p.strength, p.bias, p.p1, p.p2, p.flat_center, p.slope_width,
                       p.invert, p.frequency, p.f_top, p.f_bottom);
}

// Exact for infinities and NaN, otherwise within `tol`, relative beyond 1.
void expect_profile(const std::vector<double>& got, const std::vector<double>& want,
                    double tol = 1e-12) {
  ASSERT_EQ(got.size(), want.size());
  for (std::size_t i = 0; i < want.size(); ++i) {
    if (std::isnan(want[i])) {
      EXPECT_TRUE(std::isnan(got[i])) << "row " << i << ": " << got[i];
    } else if (std::isinf(want[i])) {
      EXPECT_EQ(got[i], want[i]) << "row " << i;
    } else {
      EXPECT_NEAR(got[i], want[i], tol * std::max(1.0, std::fabs(want[i]))) << "row " << i;
    }
  }
}

TEST(WidthProfile, EachModeHasItsShapeWithTheDefaults) {
  const double r = std::sqrt(0.5);
  const double e1 = std::exp(-1.0);
  const double e4 = std::exp(-0.25);
  const double third = 2.0 / 3.0;
  struct Case {
    const char* mode;
    std::vector<double> want;  // at rows 0, 0.25, 0.5, 0.75, 1
  };
  const Case cases[] = {
      {"cos", {0.0, r, 1.0, r, 0.0}},
      {"sharp", {0.0, 0.5, 1.0, 0.5, 0.0}},
      {"bulge", {0.0, 0.75, 1.0, 0.75, 0.0}},
      {"linear", {0.0, 0.5, 1.0, 0.5, 0.0}},
      {"exp", {e1, e4, 1.0, e4, e1}},
      {"sin", {0.0, r, 1.0, r, 0.0}},
      // The bottom row wraps to phase 0, the top row's value.
      {"tri_curve", {0.0, 0.15625, 0.325, 0.50625, 0.0}},
      {"asym_abs", {0.0, 0.5, 1.0, 0.25, 0.0}},
      {"hex_curve", {0.0, third, 1.0, third, 0.0}},
      {"frustum", {1.0, 1.0, 1.0, 1.0, 1.0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    Params p;
    p.mode = c.mode;
    expect_profile(profile(kQuarters, p), c.want);
  }
  // The tips of "cos" are cos(pi/2), not an exact zero: the warper relies on
  // clipping, not on the profile, to keep them drawable.
  const std::vector<double> tips = profile({0.0, 1.0}, Params{});
  EXPECT_GT(tips[0], 0.0);
  EXPECT_LT(tips[0], 1e-16);
}

// Each case differs from what the mode gives when its frequency is ignored or
// one of its clips is left out.
TEST(WidthProfile, FrequencyAndClipsOfEachMode) {
  struct Case {
    const char* what;
    const char* mode;
    double frequency;
    double bias;
    std::vector<double> y;
    std::vector<double> want;
  };
  const double e1 = std::exp(-1.0);
  const Case cases[] = {
      {"cos repeats with the frequency", "cos", 2.0, 0.0, {0.25, 0.375}, {0.0, std::sqrt(0.5)}},
      {"cos coordinate is clipped after the bias", "cos", 1.0, 0.5, {1.0}, {0.0}},
      {"sharp repeats with the frequency", "sharp", 2.0, 0.0, {0.375}, {0.5}},
      {"bulge clips the scaled coordinate", "bulge", 2.0, 0.0, {0.0, 0.375}, {0.0, 0.75}},
      {"exp clips the scaled coordinate", "exp", 2.0, 0.0, {0.0, 0.375}, {e1, std::exp(-0.25)}},
      {"sin applies the frequency after the clip", "sin", 2.0, 0.0, {0.25, 0.125},
       {1.0, std::sqrt(0.5)}},
      {"sin position is clipped to 1 after the bias", "sin", 1.0, 0.25, {1.0}, {0.0}},
      {"sin position is clipped to 0 after the bias", "sin", 1.0, -0.25, {0.0}, {0.0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Params p;
    p.mode = c.mode;
    p.frequency = c.frequency;
    p.bias = c.bias;
    expect_profile(profile(c.y, p), c.want);
  }
}

TEST(WidthProfile, UnknownModesGiveTheFullWidth) {
  for (const char* mode : {"", "COS", "Cos", "cos ", "frustum2", "none"}) {
    SCOPED_TRACE(std::string("mode '") + mode + "'");
    Params p;
    p.mode = mode;
    expect_profile(profile(kQuarters, p), {1.0, 1.0, 1.0, 1.0, 1.0});
    p.invert = true;
    expect_profile(profile(kQuarters, p), {0.0, 0.0, 0.0, 0.0, 0.0});
  }
}

// "frustum" with f_top 0, f_bottom 1 and strength 1 returns its phase
// t = clip((y * frequency) mod 1 + bias, 0, 1), which shows the floor modulo.
TEST(WidthProfile, FloorModuloAndWrapOfThePhase) {
  struct Case {
    const char* what;
    double y;
    double frequency;
    double bias;
    double strength;
    double want;
  };
  const Case cases[] = {
      {"bottom row wraps to the top", 1.0, 1.0, 0.0, 1.0, 0.0},
      {"integral frequency wraps too", 1.0, 3.0, 0.0, 1.0, 0.0},
      {"non-integral frequency", 1.0, 1.5, 0.0, 1.0, 0.5},
      {"negative operand counts up from 1", -0.25, 1.0, 0.0, 1.0, 0.75},
      {"negative just below an integer gives 1", -1e-17, 1.0, 0.0, 1.0, 1.0},
      {"negative 2^-53 below zero stays below 1", -0x1p-53, 1.0, 0.0, 1.0, 1.0 - 0x1p-53},
      {"bias is added after the modulo", 0.75, 1.0, 0.5, 1.0, 1.0},
      // fmod(-1, 1) is -0.0; the modulo gives +0.0, so t ^ -1 is +inf.
      {"zero result is +0.0", -1.0, 1.0, -0.0, -1.0, kInf},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Params p;
    p.mode = "frustum";
    p.f_top = 0.0;
    p.f_bottom = 1.0;
    p.frequency = c.frequency;
    p.bias = c.bias;
    p.strength = c.strength;
    EXPECT_EQ(profile({c.y}, p)[0], c.want);
  }
}

TEST(WidthProfile, FrustumRunsFromTopToBottomWidth) {
  Params p;
  p.mode = "frustum";
  p.f_top = 0.2;
  p.f_bottom = 0.8;
  // The bottom row wraps to phase 0 and gets f_top, not f_bottom.
  expect_profile(profile(kQuarters, p), {0.2, 0.35, 0.5, 0.65, 0.2});
  p.strength = 2.0;
  expect_profile(profile({0.5}, p), {0.2 + 0.6 * 0.25});
  p.f_top = 3.0;
  p.invert = true;
  expect_profile(profile({0.0}, p), {-2.0});
}

TEST(WidthProfile, NegativeModOperandTakesTheValueAtTheEndOfThePeriod) {
  // 0.3 + (-(0.1 + 0.2)) is -2^-54, whose floor modulo is 1.0: the row gets
  // the Bezier value at t = 1, which is p2, not the value 0 at t = 0.
  Params p;
  p.mode = "tri_curve";
  p.bias = -(0.1 + 0.2);
  ASSERT_LT(0.3 + p.bias, 0.0);
  expect_profile(profile({0.3}, p), {0.7});
  // Bezier controls outside [0, 1] are clipped before use.
  p.bias = 0.0;
  p.p1 = -4.0;
  p.p2 = 7.0;
  expect_profile(profile({0.5}, p), {0.25});
  // Controls of -0.0 sum to +0.0 with the zero first term of the curve, so a
  // negative power gives +inf, not -inf.
  p.p1 = -0.0;
  p.p2 = -0.0;
  p.strength = -1.0;
  expect_profile(profile({0.5}, p), {kInf});
}

TEST(WidthProfile, StrengthZeroGivesOneEverywhereButFrustum) {
  for (const char* mode : {"cos", "sharp", "bulge", "linear", "exp", "sin", "tri_curve",
                           "asym_abs", "hex_curve"}) {
    SCOPED_TRACE(mode);
    Params p;
    p.mode = mode;
    p.strength = 0.0;
    expect_profile(profile(kQuarters, p), {1.0, 1.0, 1.0, 1.0, 1.0}, 0.0);
  }
  Params p;
  p.mode = "frustum";
  p.strength = 0.0;
  p.f_top = 0.5;
  p.f_bottom = 1.5;
  expect_profile(profile(kQuarters, p), {1.5, 1.5, 1.5, 1.5, 1.5}, 0.0);
}

TEST(WidthProfile, NegativeStrengthTurnsZeroBasesIntoInfinity) {
  struct Case {
    const char* mode;
    std::vector<double> want;  // at rows 0, 0.5, 1
  };
  const Case cases[] = {
      {"bulge", {kInf, 1.0, kInf}},
      {"linear", {kInf, 1.0, kInf}},
      {"sin", {kInf, 1.0, 1.0 / std::sin(std::numbers::pi)}},
      {"exp", {std::exp(1.0), 1.0, std::exp(1.0)}},
      // Only hex_curve cleans up: +inf far from the zone becomes 1.0.
      {"hex_curve", {1.0, 1.0, 1.0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    Params p;
    p.mode = c.mode;
    p.strength = -1.0;
    expect_profile(profile({0.0, 0.5, 1.0}, p), c.want, 1e-9);
  }
  // The tips of "cos" are huge but finite.
  Params p;
  p.strength = -1.0;
  const double tip = profile({0.0}, p)[0];
  EXPECT_TRUE(std::isfinite(tip));
  EXPECT_GT(tip, 1e15);
}

TEST(WidthProfile, NaNParametersGiveNaNRowsExceptInHexCurve) {
  Params p;
  p.strength = kNaN;
  // 1 ^ NaN is 1: the peak of "cos" survives a NaN strength.
  expect_profile(profile({0.0, 0.5}, p), {kNaN, 1.0});
  p.mode = "hex_curve";
  expect_profile(profile({0.0, 0.5}, p), {0.0, 1.0});
  p.strength = 1.0;
  p.flat_center = kNaN;  // no row is in a NaN zone
  expect_profile(profile({0.0, 0.5}, p), {0.0, 0.0});
  // NaN positions are cleaned too; a strength of 0 still lifts them to 1.
  p.flat_center = 0.5;
  p.strength = 0.0;
  expect_profile(profile({kNaN}, p), {1.0});
}

TEST(WidthProfile, HexCurveZoneBoundsAndEdges) {
  struct Case {
    const char* what;
    double flat_center;
    double slope_width;
    double bias;
    std::vector<double> y;
    std::vector<double> want;
  };
  const Case cases[] = {
      // Zone [0.375, 0.625], both bounds inside, ramps 0.25 long.
      {"bounds are inclusive", 0.5, 0.25, 0.0, {0.375, 0.625, 0.25, 0.75, 0.125, 0.875},
       {1.0, 1.0, 0.5, 0.5, 0.0, 0.0}},
      {"just outside the bound", 0.5, 0.25, 0.0, {0.375 - 0x1p-40}, {1.0 - 0x1p-38}},
      {"bias moves the zone", 0.25, 0.25, 0.25, {0.375, 0.25}, {1.0, 0.5}},
      // Zone cut to [0, 0.25]: its ramp shortens to 0.25 as well.
      {"zone at the top edge", 0.0, 0.5, 0.0, {0.0, 0.25, 0.375, 0.5}, {1.0, 1.0, 0.5, 0.0}},
      {"zone at the bottom edge", 0.8, 0.5, 0.2, {0.75, 0.625, 0.5, 1.0 - 0x1p-20},
       {1.0, 0.5, 0.0, 1.0}},
      // Centre 1.4 is clipped to 1.0 before the zone [0.75, 1.0] is laid out.
      {"zone centre is clipped", 0.9, 0.5, 0.5, {0.8, 0.625}, {1.0, 0.5}},
      // The bottom row wraps to phase 0, far from a bottom zone.
      {"bottom row wraps", 1.0, 0.5, 0.0, {1.0}, {0.0}},
      {"slope width clipped to 1", 0.5, 5.0, 0.0, {0.0, 1.0}, {1.0, 1.0}},
      {"slope width clipped to 0.01", 0.5, 0.0, 0.0, {0.5, 0.505, 0.51, 0.5151},
       {1.0, 1.0, 0.5, 0.0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Params p;
    p.mode = "hex_curve";
    p.flat_center = c.flat_center;
    p.slope_width = c.slope_width;
    p.bias = c.bias;
    expect_profile(profile(c.y, p), c.want, 1e-9);
  }
}

TEST(WidthProfile, InvertIsAppliedLast) {
  Params p;
  p.invert = true;
  p.mode = "linear";
  expect_profile(profile(kQuarters, p), {1.0, 0.5, 0.0, 0.5, 1.0});
  // After the clean-up of hex_curve: +inf became 1.0, inverted 0.0.
  p.mode = "hex_curve";
  p.strength = -1.0;
  expect_profile(profile({0.0}, p), {0.0}, 0.0);
  // Other modes keep their non-finite values through the inversion.
  p.mode = "bulge";
  expect_profile(profile({0.0}, p), {-kInf});
}

TEST(WidthProfile, BiasShiftsTheCommonCoordinateWithinItsClip) {
  Params p;
  p.mode = "linear";
  p.bias = 0.5;
  // x = clip(2y - 1 + 0.5, -1, 1): the peak moves up to y = 0.25 and the
  // bottom quarter is pinned at x = 1.
  expect_profile(profile(kQuarters, p), {0.5, 1.0, 0.5, 0.0, 0.0});
  p.frequency = 2.0;
  expect_profile(profile({0.0, 0.125}, p), {0.0, 0.5});
}

}  // namespace
}  // namespace pelorin
