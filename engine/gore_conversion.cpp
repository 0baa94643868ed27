#include "engine/gore_conversion.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <exception>
#include <functional>
#include <iostream>
#include <numeric>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <utility>

#include "engine/debug_switch.h"
#include "engine/double_text.h"
#include "engine/row_warper.h"
#include "engine/warp_task_codec.h"
#include "engine/worker_count.h"
#include "platform/image/compose.h"
#include "platform/image/image_view.h"
#include "platform/image/resample.h"
#include "platform/parallel/parallel_for.h"
#include "platform/parallel/task_group.h"
#include "platform/pool/process_pool.h"
#include "platform/sysinfo/system_info.h"

namespace pelorin {
namespace {

// Rows resampled at a time. A resize that keeps the height is a horizontal
// pass on each row alone, so a band gives the rows the whole gore would; the
// band keeps the resampled copy small instead of a second full-size gore, and
// is tall enough that working out the filter weights, once per call, stays
// a small part of the call.
constexpr int kBandRows = 256;

std::string list_text(const std::vector<int>& values) {
  std::string out = "[";
  for (std::size_t i = 0; i < values.size(); ++i) {
    if (i > 0) out += ", ";
    out += std::to_string(values[i]);
  }
  return out + "]";
}

constexpr Rgba kBackground{255, 255, 255, 0};

// The most parts one gore's placing is split into.
constexpr int kMaxPlacingParts = 64;

void fill_background(RgbaImage& canvas, int left, int right, int top, int rows) {
  for (int y = top; y < top + rows; ++y) {
    std::uint8_t* p = canvas.pixel(left, y);
    for (int x = left; x < right; ++x, p += 4) {
      p[0] = kBackground.r;
      p[1] = kBackground.g;
      p[2] = kBackground.b;
      p[3] = kBackground.a;
    }
  }
}

// Lays the background under the columns the gore covers and pastes the gore
// there, resampled to `new_width` when that differs, band by band so that
// the canvas rows are written while they are still in the cache. Of the
// bands of the canvas's rows, this does every `parts`-th from band `part` on:
// the bands are disjoint rows, so parts can run on threads of their own.
void place_gore(RgbaImage& canvas, const RgbaImage& gore, int new_width, int x, int part = 0,
                int parts = 1) {
  if (x >= canvas.width()) return;
  const int right = static_cast<int>(
      std::min<long long>(static_cast<long long>(x) + new_width, canvas.width()));
  const int gore_rows = std::min(gore.height(), canvas.height());
  for (long long t = static_cast<long long>(part) * kBandRows; t < canvas.height();
       t += static_cast<long long>(parts) * kBandRows) {
    const int top = static_cast<int>(t);
    const int rows = std::min(kBandRows, canvas.height() - top);
    fill_background(canvas, x, right, top, rows);
    // Below a gore shorter than the canvas only the background goes.
    const int drawn = std::min(rows, gore_rows - top);
    if (drawn <= 0) continue;
    const RgbaView band = RgbaView(gore).band(top, drawn);
    if (new_width == gore.width()) {
      paste_with_alpha_mask(canvas, band, x, top);
    } else {
      paste_with_alpha_mask(canvas, resize(band, new_width, drawn, ResampleFilter::kLanczos), x,
                            top);
    }
  }
}

// Into how many parts to split the placing of a gore on a canvas of `rows`
// rows: one per processor that no warp task still needs, as many as the
// canvas has bands.
int placing_parts(int rows, std::size_t tasks_left) {
  const long long idle = static_cast<long long>(std::max(1u, sysinfo::logical_processor_count())) -
                         static_cast<long long>(tasks_left);
  const long long bands = (static_cast<long long>(rows) + kBandRows - 1) / kBandRows;
  return static_cast<int>(std::clamp<long long>(std::min(idle, bands), 1, kMaxPlacingParts));
}

// Edges 0 ... min(last, num_gores) of `num_gores` segments of `width`.
std::vector<int> edges_up_to(int width, int num_gores, int last) {
  if (num_gores == 0) throw std::domain_error("division by zero: the number of gores is 0");
  std::vector<int> edges;
  for (long long i = 0; i <= std::min(num_gores, last); ++i) {
    edges.push_back(static_cast<int>(
        std::nearbyint(static_cast<double>(i * width) / static_cast<double>(num_gores))));
  }
  return edges;
}

// The edges of the segments that can decide the conversion. With more gores
// than columns some segment is empty, and its task fails whatever the tasks
// before it do, so the segments after the first empty one can change
// nothing: they are not cut and their tasks are not run. That keeps a gore
// count far above the width (nothing but the preview limits it) from
// building billions of edges and tasks on its way to the same error.
std::vector<int> deciding_edges(int width, int num_gores) {
  if (num_gores <= width) return gore_edges(width, num_gores);
  // The first empty segment lies within the first width + 1: every segment
  // before it is at least one column wide.
  std::vector<int> edges = edges_up_to(width, num_gores, width + 1);
  std::size_t end = 1;
  while (end < edges.size() && edges[end] != edges[end - 1]) ++end;
  edges.resize(std::min(end + 1, edges.size()));
  return edges;
}

// Warps every segment in a pool of `max_workers` processes and hands each
// gore to `on_gore(i, gore)` on the calling thread as it arrives; what it does
// not keep goes at once. Errors: the pool's, the first failing task's in gore
// order; then, once every task has succeeded, a gore that cannot be decoded,
// the first in gore order. An exception from `on_gore` ends the warping.
void warp_segments(const RgbaImage& image, const std::vector<int>& edges,
                   const WarpValues& values, int max_workers,
                   const std::function<void(std::size_t, RgbaImage)>& on_gore) {
  const std::size_t gore_count = edges.empty() ? 0 : edges.size() - 1;
  std::vector<std::exception_ptr> decode_errors(gore_count);
  {
    pool::ProcessPool pool(max_workers);
    pool.start_workers(gore_count);
    // While the workers start up, the segments of their first tasks go
    // straight into shared memory, in parallel: fresh pages cost as much as
    // the copy. Later segments are cut when their task is handed out, so no
    // more of them (and of their descriptors) exist at once than needed.
    const std::size_t first_round =
        std::min<std::size_t>(gore_count, static_cast<std::size_t>(max_workers));
    std::vector<pool::Payload> first_tasks(first_round);
    parallel::parallel_for(first_round, [&](std::size_t i) {
      first_tasks[i] = encode_warp_task(image, edges[i], edges[i + 1], values);
    });
    pool.map(
        kWarpTaskName, gore_count,
        [&](std::size_t i) {
          return i < first_round ? std::move(first_tasks[i])
                                 : encode_warp_task(image, edges[i], edges[i + 1], values);
        },
        [&](std::size_t i, pool::Payload& result) {
          RgbaImage gore;
          try {
            gore = decode_gore(std::move(result));
          } catch (...) {
            decode_errors[i] = std::current_exception();
            return;
          }
          on_gore(i, std::move(gore));
        });
    pool.close();
  }
  for (const std::exception_ptr& error : decode_errors) {
    if (error) std::rethrow_exception(error);
  }
}

// Every gore's width, worked out before warping; none when any segment's
// profile fails: that fails again in its warp task, where it always did.
std::optional<std::vector<int>> predicted_widths(const std::vector<int>& edges, int height,
                                                 const WarpValues& values) {
  std::vector<int> widths;
  try {
    for (std::size_t i = 0; i + 1 < edges.size(); ++i) {
      widths.push_back(gore_width(edges[i + 1] - edges[i], height, values));
    }
  } catch (...) {
    return std::nullopt;
  }
  return widths;
}

// Where each gore goes on a canvas `width` wide: the widths added up, cut at
// the right edge.
std::vector<int> gore_offsets(const std::vector<int>& widths, int width) {
  std::vector<int> offsets(widths.size());
  long long x = 0;
  for (std::size_t i = 0; i < widths.size(); ++i) {
    offsets[i] = static_cast<int>(std::min<long long>(x, width));
    x += widths[i];
  }
  return offsets;
}

// A canvas for gores of `widths` side by side, with the background laid on
// the columns that no gore reaches; each gore lays its own columns' when it
// is placed.
RgbaImage gore_canvas(const std::vector<int>& widths, int width, int height) {
  RgbaImage canvas = RgbaImage::uninitialized(width, height);
  const long long reached = std::accumulate(widths.begin(), widths.end(), 0LL);
  fill_background(canvas, static_cast<int>(std::min<long long>(reached, width)), width, 0,
                  height);
  return canvas;
}

// A segment whose gore width cannot be worked out fails in its warp task as
// well, the profile being the same. The tasks run as they do for a
// conversion, so that the error raised is the first failing task's in gore
// order, with its own type and text.
[[noreturn]] void raise_warp_error(const RgbaImage& image, const std::vector<int>& edges,
                                   const WarpValues& values, int max_workers) {
  warp_segments(image, edges, values, max_workers, [](std::size_t, RgbaImage) {});
  throw std::logic_error(
      "a gore width could not be worked out before warping, yet every segment was warped");
}

// The warping with the width correction and assembly done while it goes on:
// with every width known up front, each gore is resampled and pasted at its
// place by threads of its own as soon as it arrives, and released once
// placed. Errors propagate once every placing thread has ended: the
// warping's as warp_segments raises them, then the placing's, the first in
// gore order.
RgbaImage warp_and_place(const RgbaImage& image, const std::vector<int>& edges,
                         const WarpValues& values, int max_workers,
                         const std::vector<int>& predicted, const std::vector<int>& widths) {
  const std::size_t count = predicted.size();
  RgbaImage canvas = gore_canvas(widths, image.width(), image.height());
  const std::vector<int> offsets = gore_offsets(widths, image.width());

  std::size_t tasks_left = count;
  std::vector<RgbaImage> arrived(count);
  // The parts of each gore still being placed; the last one out releases it.
  std::vector<std::atomic<int>> parts_left(count);
  // Last, so that however this function is left its threads are joined
  // before what they use goes.
  parallel::TaskGroup placers;

  warp_segments(image, edges, values, max_workers, [&](std::size_t i, RgbaImage gore) {
    --tasks_left;
    // The prediction and the warper share the profile, so this is a fault
    // of the engine, not of the values.
    if (gore.width() != predicted[i]) {
      throw std::logic_error("gore " + std::to_string(i) + " was warped " +
                             std::to_string(gore.width()) + " pixels wide, not the predicted " +
                             std::to_string(predicted[i]));
    }
    const int parts = placing_parts(canvas.height(), tasks_left);
    arrived[i] = std::move(gore);
    parts_left[i] = parts;
    for (int part = 0; part < parts; ++part) {
      // Errors rank in gore order, then part order.
      placers.run(i * kMaxPlacingParts + static_cast<std::size_t>(part), [&, i, part, parts] {
        place_gore(canvas, arrived[i], widths[i], offsets[i], part, parts);
        if (parts_left[i].fetch_sub(1) == 1) arrived[i] = RgbaImage();
      });
    }
  });
  placers.wait();
  return canvas;
}

}  // namespace

// One gore per thread; gores never overlap, so the threads write disjoint
// columns of the canvas, and each lays the background of its own columns, so
// the canvas's fresh pages are filled in parallel too. Each gore is released
// as soon as it is placed, which keeps the peak near the input, the gores and
// the canvas.
RgbaImage assemble_gores(std::vector<RgbaImage> gores, const std::vector<int>& widths, int width,
                         int height) {
  RgbaImage canvas = gore_canvas(widths, width, height);
  const std::vector<int> offsets = gore_offsets(widths, width);
  parallel::parallel_for(gores.size(), [&](std::size_t i) {
    place_gore(canvas, gores[i], widths[i], offsets[i]);
    gores[i] = RgbaImage();
  });
  return canvas;
}

std::vector<int> gore_edges(int width, int num_gores) {
  return edges_up_to(width, num_gores, num_gores);
}

WidthCorrection correct_widths(const std::vector<int>& gore_widths, int target_width) {
  const long long raw_total = std::accumulate(gore_widths.begin(), gore_widths.end(), 0LL);
  WidthCorrection out;
  out.scale_correction =
      raw_total > 0 ? static_cast<double>(target_width) / static_cast<double>(raw_total) : 1.0;
  for (const int gw : gore_widths) {
    const double scaled = std::nearbyint(static_cast<double>(gw) * out.scale_correction);
    out.widths.push_back(std::max(1, static_cast<int>(scaled)));
  }
  return out;
}

RgbaImage convert_to_curved_gores_symmetric_cv2_parallel(const RgbaImage& image, int num_gores,
                                                         const WarpValues& values, bool highres) {
  const int width = image.width();
  const int height = image.height();
  const std::vector<int> edges = deciding_edges(width, num_gores);
  const std::size_t gore_count = edges.empty() ? 0 : edges.size() - 1;

  const unsigned logical = std::max(1u, sysinfo::logical_processor_count());
  const int max_workers = get_max_workers({width, height}, highres);
  if (engine_debug()) {
    std::cout << "使用コア数: " << logical << '\n'
              << "max_workers: " << max_workers << " for image size: (" << width << ", " << height
              << "), highres=" << (highres ? "True" : "False") << '\n'
              << std::flush;
  }

  const std::optional<std::vector<int>> predicted = predicted_widths(edges, height, values);
  if (!predicted) raise_warp_error(image, edges, values, max_workers);
  const std::vector<int>& gore_widths = *predicted;
  const WidthCorrection correction = correct_widths(gore_widths, width);
  RgbaImage result =
      warp_and_place(image, edges, values, max_workers, gore_widths, correction.widths);

  if (engine_debug()) {
    std::vector<int> segment_widths;
    for (std::size_t i = 0; i < gore_count; ++i) segment_widths.push_back(edges[i + 1] - edges[i]);
    const long long segment_total =
        std::accumulate(segment_widths.begin(), segment_widths.end(), 0LL);
    const long long raw_total = std::accumulate(gore_widths.begin(), gore_widths.end(), 0LL);
    std::ostringstream lines;
    lines << "=== DEBUG: 解像度チェック ===\n"
          << "元画像の幅: " << width << '\n'
          << "各ゴアの幅: " << list_text(segment_widths) << '\n'
          << "合計ゴア幅: " << segment_total << '\n'
          << "ゴアごとの出力幅: " << list_text(gore_widths) << '\n'
          << "合計再構成幅: " << raw_total << '\n'
          << "変換後画像の幅: " << result.width() << '\n'
          << "★補正前 幅合計: " << raw_total << '\n'
          << "★補正後 幅合計: " << result.width() << '\n'
          << "★補正係数: " << shortest_double_text(correction.scale_correction) << '\n';
    std::cout << lines.str() << std::flush;
  }
  return result;
}

RgbaImage convert_to_curved_gores_symmetric_cv2_parallel(
    const RgbaImage& image, int num_gores, std::string_view mode, double strength, double bias,
    double p1, double p2, double flat_center, double slope_width, double min_row_width,
    bool invert, double frequency, double f_top, double f_bottom, bool highres) {
  return convert_to_curved_gores_symmetric_cv2_parallel(
      image, num_gores,
      make_warp_values(mode, strength, bias, p1, p2, flat_center, slope_width, min_row_width,
                       invert, frequency, f_top, f_bottom),
      highres);
}

}  // namespace pelorin
