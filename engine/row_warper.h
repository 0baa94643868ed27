// The row warper: one vertical segment of the input becomes one gore.
#pragma once

#include <string_view>

#include "engine/warp_values.h"
#include "platform/image/rgba_image.h"

namespace pelorin {

// One warp task: a segment and the values to warp it with.
struct WarpTask {
  RgbaImage segment;
  WarpValues values;
};

// Warps `image_segment` row by row into a gore of the segment's height, each
// row resampled to its profile width (OpenCV Lanczos-4) and centred on a
// transparent canvas as wide as the widest row.
// Rows that come out narrower than `min_row_width` (in "frustum": narrower
// than one pixel) stay transparent. A segment without rows gives a 1 x 0 gore.
// Throws std::invalid_argument for a segment 0 pixels wide and
// std::length_error for a gore row wider than an int can count; OpenCV's
// errors (cv::Exception) pass through unchanged.
RgbaImage warp_to_gore_symmetric_cv2(const RgbaImage& image_segment, std::string_view mode,
                                     double strength, double bias, double p1, double p2,
                                     double flat_center = 0.5, double slope_width = 0.3,
                                     double min_row_width = 2, bool invert = false,
                                     double frequency = 1.0, double f_top = 1.0,
                                     double f_bottom = 1.0);

// The same warp with the values as one record.
RgbaImage warp_to_gore_symmetric_cv2(const RgbaImage& image_segment, const WarpValues& values);

// The width of the gore that warp_to_gore_symmetric_cv2 makes of a segment of
// `segment_width` x `height` pixels with `values`, worked out without warping.
// Throws what the warper throws for such a segment before it draws a row.
int gore_width(int segment_width, int height, const WarpValues& values);

// The task function that conversion workers run: warp_to_gore_symmetric_cv2 of
// the task's segment and values.
RgbaImage _warp_worker(const WarpTask& args);

}  // namespace pelorin
