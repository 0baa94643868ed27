// The engine's entry: a whole image into gores.
#pragma once

#include <string_view>
#include <vector>

#include "engine/warp_values.h"
#include "platform/image/rgba_image.h"

namespace pelorin {

// Cuts `image` into `num_gores` vertical segments (edge i = i * W / num_gores,
// rounded half to even), warps every segment into a gore in a pool of worker
// processes (get_max_workers of the image's size and `highres`), scales all
// gores horizontally by one common factor so their widths add up to W again
// (Lanczos, on premultiplied alpha; a gore whose width stays is not
// resampled), and pastes them left to right through their alpha onto a
// W x H canvas of (255, 255, 255, 0), cut at the right edge. `image` is
// never changed. With the engine's debug switch on, diagnostic lines go to
// standard output.
//
// Errors, none caught: std::domain_error for num_gores 0 (before anything
// else); the first failing warp task's error in gore order (the row warper
// refuses an empty segment, so num_gores > W fails); pool::PoolError when a
// worker cannot start or ends early; get_max_workers' operating-system
// errors; std::logic_error for a gore that comes out other than the width
// worked out for it beforehand, a fault of the engine. A negative num_gores
// gives the bare canvas.
// Threads: blocks the calling thread until the result is there. The width
// correction and assembly use short-lived threads, started for each gore as
// it arrives (its widths are known before warping), all joined before the
// call returns.
RgbaImage convert_to_curved_gores_symmetric_cv2_parallel(
    const RgbaImage& image, int num_gores, std::string_view mode, double strength, double bias,
    double p1, double p2, double flat_center = 0.5, double slope_width = 0.3,
    double min_row_width = 2, bool invert = false, double frequency = 1.0, double f_top = 1.0,
    double f_bottom = 1.0, bool highres = false);

// The same conversion with the warp values as one record.
RgbaImage convert_to_curved_gores_symmetric_cv2_parallel(const RgbaImage& image, int num_gores,
                                                         const WarpValues& values,
                                                         bool highres = false);

// The segment boundaries: num_gores + 1 x positions from 0 to `width`; none
// for a negative count. Throws std::domain_error for num_gores 0.
std::vector<int> gore_edges(int width, int num_gores);

// The gores' widths after the width correction to `target_width`, and the
// common factor: target / sum (1.0 for no gore), each width the factor times
// the gore's, rounded half to even, at least 1.
struct WidthCorrection {
  double scale_correction = 1.0;
  std::vector<int> widths;
};
WidthCorrection correct_widths(const std::vector<int>& gore_widths, int target_width);

// The result canvas, width x height of (255, 255, 255, 0), with every gore
// resampled to its corrected width (unless that is its own) and pasted through
// its alpha left to right, cut at the right edge. The gores are released on
// the way. REQUIRES: widths.size() == gores.size().
RgbaImage assemble_gores(std::vector<RgbaImage> gores, const std::vector<int>& widths, int width,
                         int height);

}  // namespace pelorin
