#include "engine/row_warper.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <numeric>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "engine/width_profile.h"

namespace pelorin {
namespace {

// Rows per resize call. OpenCV's Lanczos-4 resize computes its coefficient
// tables on every call, which costs as much as filtering several rows; a call
// over many rows of one width pays for them once. At a vertical scale of 1 the
// vertical pass has the identity weights, so every output row is exactly what
// the one-row call gives. The cap bounds the scratch buffers.
constexpr int kMaxBatchRows = 64;

// Evenly spaced from 0.0 (top) to exactly 1.0 (bottom); one row sits at 0.0.
std::vector<double> row_positions(int height) {
  std::vector<double> y(static_cast<std::size_t>(height));
  if (height < 2) return y;
  const double step = 1.0 / (height - 1);
  for (int i = 0; i < height; ++i) y[static_cast<std::size_t>(i)] = i * step;
  y.back() = 1.0;
  return y;
}

// Non-finite factors become usable ones, then every factor is kept within
// [lowest, 2.0]. Returns the largest factor.
double clean_and_clip(std::span<double> scales, double lowest) {
  double largest = -std::numeric_limits<double>::infinity();
  for (double& s : scales) {
    if (std::isnan(s)) {
      s = 0.0;
    } else if (std::isinf(s)) {
      s = s > 0.0 ? 1.0 : 0.0;
    }
    s = std::clamp(s, lowest, 2.0);
    largest = std::max(largest, s);
  }
  return largest;
}

// trunc(width * factor) for a factor in [0, 2], refused when it does not fit an int.
int truncated_width(int width, double factor) {
  const double w = std::trunc(static_cast<double>(width) * factor);
  if (w > static_cast<double>(std::numeric_limits<int>::max())) {
    throw std::length_error("gore row of " + std::to_string(width) + " x " +
                            std::to_string(factor) + " pixels is too wide");
  }
  return static_cast<int>(w);
}

// The drawn width of every row, 0 for a row that stays transparent.
std::vector<int> row_widths(int width, std::span<const double> scales, bool frustum,
                            double min_row_width) {
  std::vector<int> widths(scales.size());
  if (frustum) {
    // Only rows narrower than one pixel are left out.
    for (std::size_t y = 0; y < scales.size(); ++y) {
      widths[y] = std::max(0, truncated_width(width, scales[y]));
    }
  } else {
    for (std::size_t y = 0; y < scales.size(); ++y) {
      const int w = std::max(1, truncated_width(width, scales[y]));
      widths[y] = static_cast<double>(w) < min_row_width ? 0 : w;
    }
  }
  return widths;
}

// Draws source rows that share one drawn width into their canvas rows,
// centred. Consecutive rows go through OpenCV in place; scattered ones are
// gathered into scratch rows (room for kMaxBatchRows) and copied back.
class RowBatcher {
 public:
  RowBatcher(const RgbaImage& segment, RgbaImage& canvas)
      : segment_(segment),
        canvas_(canvas),
        center_x_(canvas.width() / 2),
        source_(std::min(segment.height(), kMaxBatchRows) * segment.stride()),
        resized_(std::min(segment.height(), kMaxBatchRows) * canvas.stride()) {}

  void draw(std::span<const int> rows, int row_width) {
    const int paste_x = center_x_ - row_width / 2;
    const std::size_t out_bytes = static_cast<std::size_t>(row_width) * RgbaImage::kChannels;
    if (row_width == segment_.width()) {
      // resize() to the source's own size is a plain copy; skip the round trip.
      for (int y : rows) std::memcpy(canvas_.pixel(paste_x, y), segment_.row(y), out_bytes);
      return;
    }
    const int n = static_cast<int>(rows.size());
    const cv::Size size(row_width, n);
    if (rows.back() - rows.front() == n - 1) {
      // OpenCV only reads through the source header, despite its mutable pointer.
      const cv::Mat src(n, segment_.width(), CV_8UC4,
                        const_cast<std::uint8_t*>(segment_.row(rows.front())), segment_.stride());
      cv::Mat dst(n, row_width, CV_8UC4, canvas_.pixel(paste_x, rows.front()), canvas_.stride());
      cv::resize(src, dst, size, 0.0, 0.0, cv::INTER_LANCZOS4);
      return;
    }
    for (int i = 0; i < n; ++i) {
      std::memcpy(source_.data() + static_cast<std::size_t>(i) * segment_.stride(),
                  segment_.row(rows[static_cast<std::size_t>(i)]), segment_.stride());
    }
    const cv::Mat src(n, segment_.width(), CV_8UC4, source_.data());
    cv::Mat dst(n, row_width, CV_8UC4, resized_.data());
    cv::resize(src, dst, size, 0.0, 0.0, cv::INTER_LANCZOS4);
    for (int i = 0; i < n; ++i) {
      std::memcpy(canvas_.pixel(paste_x, rows[static_cast<std::size_t>(i)]), dst.ptr(i),
                  out_bytes);
    }
  }

 private:
  const RgbaImage& segment_;
  RgbaImage& canvas_;
  int center_x_;
  std::vector<std::uint8_t> source_;
  std::vector<std::uint8_t> resized_;
};

// The cleaned and clipped profile of a gore `height` rows tall and the width
// of its canvas, which the widest row decides. The warper and the width
// prediction both come here, so a predicted width is the warped one.
struct GoreProfile {
  std::vector<double> scales;
  int canvas_width = 1;
};

GoreProfile gore_profile(int width, int height, const WarpValues& values) {
  if (width == 0) {
    throw std::invalid_argument("cannot warp an empty segment (0 x " + std::to_string(height) +
                                " pixels)");
  }
  GoreProfile profile;
  // No rows ask for any width: the narrowest canvas.
  if (height == 0) return profile;
  profile.scales = warp_curve_np(row_positions(height), values);
  const double max_scale =
      clean_and_clip(profile.scales, values.mode == "frustum" ? 0.0 : 0.001);
  profile.canvas_width = std::max(1, truncated_width(width, max_scale));
  return profile;
}

}  // namespace

RgbaImage warp_to_gore_symmetric_cv2(const RgbaImage& image_segment, const WarpValues& values) {
  const int height = image_segment.height();
  GoreProfile profile = gore_profile(image_segment.width(), height, values);
  RgbaImage warped(profile.canvas_width, height);
  if (height == 0) return warped;

  const std::vector<double>& scales = profile.scales;
  const int width = image_segment.width();
  const bool frustum = values.mode == "frustum";
  const std::vector<int> widths = row_widths(width, scales, frustum, values.min_row_width);
  // Drawn rows grouped by width, top to bottom within a width.
  std::vector<int> order;
  order.reserve(widths.size());
  for (int y = 0; y < height; ++y) {
    if (widths[static_cast<std::size_t>(y)] > 0) order.push_back(y);
  }
  std::stable_sort(order.begin(), order.end(), [&widths](int a, int b) {
    return widths[static_cast<std::size_t>(a)] < widths[static_cast<std::size_t>(b)];
  });

  RowBatcher batcher(image_segment, warped);
  const std::span<const int> drawn(order);
  for (std::size_t first = 0; first < drawn.size();) {
    const int row_width = widths[static_cast<std::size_t>(drawn[first])];
    std::size_t last = first + 1;
    while (last < drawn.size() && last - first < kMaxBatchRows &&
           widths[static_cast<std::size_t>(drawn[last])] == row_width) {
      ++last;
    }
    batcher.draw(drawn.subspan(first, last - first), row_width);
    first = last;
  }
  return warped;
}

RgbaImage warp_to_gore_symmetric_cv2(const RgbaImage& image_segment, std::string_view mode,
                                     double strength, double bias, double p1, double p2,
                                     double flat_center, double slope_width,
                                     double min_row_width, bool invert, double frequency,
                                     double f_top, double f_bottom) {
  return warp_to_gore_symmetric_cv2(
      image_segment, make_warp_values(mode, strength, bias, p1, p2, flat_center, slope_width,
                                      min_row_width, invert, frequency, f_top, f_bottom));
}

int gore_width(int segment_width, int height, const WarpValues& values) {
  return gore_profile(segment_width, height, values).canvas_width;
}

RgbaImage _warp_worker(const WarpTask& args) {
  return warp_to_gore_symmetric_cv2(args.segment, args.values);
}

}  // namespace pelorin
