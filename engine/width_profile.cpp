#include "engine/width_profile.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace pelorin {
namespace {

// A NaN stays NaN: both comparisons are false for it.
inline double clip(double v, double lo, double hi) { return v < lo ? lo : (v > hi ? hi : v); }

// Floor modulo by 1.0. The result lies in [0.0, 1.0]: a negative operand at
// most 2^-54 below an integer gives 1.0, because r + 1.0 rounds up. A zero
// result is +0.0 whatever the sign of the operand.
inline double mod1(double a) {
  double r = std::fmod(a, 1.0);
  if (r < 0.0) r += 1.0;
  return r == 0.0 ? 0.0 : r;
}

// The smaller of two values; a NaN in either gives NaN.
inline double min_nan(double a, double b) { return (a < b || std::isnan(a)) ? a : b; }

inline double clean(double v) {
  if (std::isnan(v)) return 0.0;
  if (std::isinf(v)) return v > 0.0 ? 1.0 : 0.0;
  return v;
}

constexpr double kPi = std::numbers::pi;

struct Shape {
  std::span<const double> y_norm;
  std::span<const double> x;  // the common row coordinate
  const WarpValues& v;
};

// Each profile fills `scale` for all rows at once; the mode is chosen once,
// before any row is looked at, so every loop body is free of mode branches.
using Profile = void (*)(const Shape& s, std::span<double> scale);

void cos_profile(const Shape& s, std::span<double> scale) {
  for (std::size_t i = 0; i < scale.size(); ++i) {
    scale[i] = std::pow(std::fabs(std::cos(((s.x[i] * kPi) / 2.0) * s.v.frequency)), s.v.strength);
  }
}

void sharp_profile(const Shape& s, std::span<double> scale) {
  for (std::size_t i = 0; i < scale.size(); ++i) {
    const double c = std::fabs(std::cos(((s.x[i] * kPi) / 2.0) * s.v.frequency));
    scale[i] = std::pow(c * c, s.v.strength);
  }
}

void bulge_profile(const Shape& s, std::span<double> scale) {
  for (std::size_t i = 0; i < scale.size(); ++i) {
    const double xf = clip(s.x[i] * s.v.frequency, -1.0, 1.0);
    scale[i] = std::pow(1.0 - xf * xf, s.v.strength);
  }
}

void linear_profile(const Shape& s, std::span<double> scale) {
  for (std::size_t i = 0; i < scale.size(); ++i) {
    const double xf_abs = std::fabs(clip(s.x[i] * s.v.frequency, -1.0, 1.0));
    scale[i] = std::pow(clip(1.0 - xf_abs, 0.0, 1.0), s.v.strength);
  }
}

void exp_profile(const Shape& s, std::span<double> scale) {
  for (std::size_t i = 0; i < scale.size(); ++i) {
    const double xf = clip(s.x[i] * s.v.frequency, -1.0, 1.0);
    scale[i] = std::exp((-s.v.strength) * (xf * xf));
  }
}

void sin_profile(const Shape& s, std::span<double> scale) {
  for (std::size_t i = 0; i < scale.size(); ++i) {
    const double t = clip(s.y_norm[i] + s.v.bias, 0.0, 1.0);
    scale[i] = std::pow(std::fabs(std::sin((t * kPi) * s.v.frequency)), s.v.strength);
  }
}

void tri_curve_profile(const Shape& s, std::span<double> scale) {
  const double p1 = clip(s.v.p1, 0.0, 1.0);
  const double p2 = clip(s.v.p2, 0.0, 1.0);
  for (std::size_t i = 0; i < scale.size(); ++i) {
    const double t = clip(mod1((s.y_norm[i] + s.v.bias) * s.v.frequency), 0.0, 1.0);
    const double u = 1.0 - t;
    // The zero first term stays: with p1 and p2 at -0.0 it makes the sum +0.0
    // rather than -0.0, which decides the sign of infinity under a negative power.
    const double curve = (u * u) * 0.0 + ((2.0 * u) * t) * p1 + (t * t) * p2;
    scale[i] = std::pow(clip(curve, 0.0, 1.0), s.v.strength);
  }
}

void asym_abs_profile(const Shape& s, std::span<double> scale) {
  const double falling_exponent = s.v.strength * 2.0;
  for (std::size_t i = 0; i < scale.size(); ++i) {
    const double phase = mod1((s.y_norm[i] + s.v.bias) * s.v.frequency);
    const double x = clip((phase - 0.5) * 2.0, -1.0, 1.0);
    const double rising = std::pow(1.0 + x, s.v.strength);
    const double falling = std::pow(1.0 - x, falling_exponent);
    scale[i] = x < 0.0 ? rising : falling;
  }
}

void hex_curve_profile(const Shape& s, std::span<double> scale) {
  const double slope_width = clip(s.v.slope_width, 0.01, 1.0);
  const double center = clip(s.v.flat_center + s.v.bias, 0.0, 1.0);
  const double half_width = slope_width / 2.0;
  const double left = clip(center - half_width, 0.0, 1.0);
  const double right = clip(center + half_width, 0.0, 1.0);
  const double width = std::max(right - left, 1e-06);  // keeps a NaN
  for (std::size_t i = 0; i < scale.size(); ++i) {
    const double y_mod = mod1(s.y_norm[i] * s.v.frequency);
    const bool in_flat = y_mod >= left && y_mod <= right;
    const double distance = min_nan(std::fabs(y_mod - left), std::fabs(y_mod - right));
    const double base = clip(1.0 - distance / width, 0.0, 1.0);
    const double transition = std::pow(base, s.v.strength);
    scale[i] = clean(in_flat ? 1.0 : transition);
  }
}

void frustum_profile(const Shape& s, std::span<double> scale) {
  const double rise = s.v.f_bottom - s.v.f_top;
  for (std::size_t i = 0; i < scale.size(); ++i) {
    const double t = clip(mod1(s.y_norm[i] * s.v.frequency) + s.v.bias, 0.0, 1.0);
    scale[i] = s.v.f_top + rise * std::pow(t, s.v.strength);
  }
}

void full_width_profile(const Shape&, std::span<double> scale) {
  std::fill(scale.begin(), scale.end(), 1.0);
}

struct Mode {
  std::string_view name;
  Profile profile;
};

// Searched in this order; the first equal name wins.
constexpr Mode kModes[] = {
    {"cos", cos_profile},           {"sharp", sharp_profile},
    {"bulge", bulge_profile},       {"linear", linear_profile},
    {"exp", exp_profile},           {"sin", sin_profile},
    {"tri_curve", tri_curve_profile}, {"asym_abs", asym_abs_profile},
    {"hex_curve", hex_curve_profile}, {"frustum", frustum_profile},
};

Profile profile_for(std::string_view mode) {
  for (const Mode& m : kModes) {
    if (m.name == mode) return m.profile;
  }
  return full_width_profile;
}

}  // namespace

std::vector<double> warp_curve_np(std::span<const double> y_norm, const WarpValues& values) {
  const std::size_t n = y_norm.size();
  std::vector<double> x(n);
  for (std::size_t i = 0; i < n; ++i) {
    x[i] = clip((y_norm[i] - 0.5) * 2.0 + values.bias, -1.0, 1.0);
  }

  const Shape shape{y_norm, x, values};
  std::vector<double> scale(n);
  profile_for(values.mode)(shape, scale);

  if (values.invert) {
    for (double& v : scale) v = 1.0 - v;
  }
  return scale;
}

std::vector<double> warp_curve_np(std::span<const double> y_norm, std::string_view mode,
                                  double strength, double bias, double p1, double p2,
                                  double flat_center, double slope_width, bool invert,
                                  double frequency, double f_top, double f_bottom) {
  // The profile has no use for min_row_width.
  return warp_curve_np(y_norm, make_warp_values(mode, strength, bias, p1, p2, flat_center,
                                                slope_width, WarpValues().min_row_width, invert,
                                                frequency, f_top, f_bottom));
}

}  // namespace pelorin
