// How a warp task travels to a pool worker and its gore comes back.
//
// Pixels cross in shared memory: the segment is cropped from the input
// straight into a shared block (its one copy), the worker warps from that
// block, copies the gore into a block of its own, and the caller adopts that
// block as the gore's pixels without copying it again. The values travel as
// bytes. Registering the worker's side under kWarpTaskName is part of this
// file, so every executable that converts can serve as its own worker.
#pragma once

#include <string_view>

#include "engine/row_warper.h"
#include "platform/pool/task_registry.h"

namespace pelorin {

// The name by which the pool knows the warp task.
inline constexpr std::string_view kWarpTaskName = "_warp_worker";

// The task for columns [left, right) of `image` over its full height.
// REQUIRES: 0 <= left <= right <= image.width().
pool::Payload encode_warp_task(const RgbaImage& image, int left, int right,
                               const WarpValues& values);

// The gore a worker sent back, its pixels adopted from the shared block.
// Throws pool::PoolError for a result that is not a gore.
RgbaImage decode_gore(pool::Payload result);

}  // namespace pelorin
