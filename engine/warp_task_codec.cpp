#include "engine/warp_task_codec.h"

#include <cstdint>
#include <cstring>
#include <string>

#include <opencv2/core.hpp>

#include "platform/pool/byte_stream.h"
#include "platform/pool/pool_error.h"

namespace pelorin {
namespace {

// Hands every warp value to `field`, in the order a task carries them: the
// one list that writing and reading a task share.
template <typename Values, typename Field>
void for_each_warp_value(Values& values, Field&& field) {
  field(values.mode);
  field(values.strength);
  field(values.bias);
  field(values.p1);
  field(values.p2);
  field(values.flat_center);
  field(values.slope_width);
  field(values.min_row_width);
  field(values.invert);
  field(values.frequency);
  field(values.f_top);
  field(values.f_bottom);
}

void put_value(pool::ByteWriter& writer, const std::string& text) { writer.put_text(text); }
template <typename T>
void put_value(pool::ByteWriter& writer, T value) {
  writer.put(value);
}

void get_value(pool::ByteReader& reader, std::string& text) { text = reader.get_text(); }
template <typename T>
void get_value(pool::ByteReader& reader, T& value) {
  value = reader.get<T>();
}

void unmap_image_pixels(std::uint8_t* pixels, std::size_t bytes, void*) {
  pool::SharedBlock::unmap_pages(pixels, bytes);
}

// An image whose pixels are the block's mapping, which it takes over.
RgbaImage adopt_block(int width, int height, pool::SharedBlock block) {
  // Checked before ownership moves, so on a mismatch the block still owns its pages when the
  // exception leaves.
  if (block.size() != RgbaImage::byte_count(width, height)) {
    throw pool::PoolError("shared block of " + std::to_string(block.size()) +
                          " bytes does not hold a " + std::to_string(width) + " x " +
                          std::to_string(height) + " image");
  }
  // A 1 x 0 gore, for instance, has no bytes, so it becomes an ordinary image without a mapping.
  if (block.size() == 0) return RgbaImage(width, height);
  // The mapping outlives its descriptor, so adopted images don't each hold one open.
  block.close_fd();
  return RgbaImage::adopt(width, height, block.release_mapping(), unmap_image_pixels, nullptr);
}

pool::Payload serve_warp_task(pool::Payload task) {
  // The pool is the parallelism: a worker warps on its one thread rather than
  // spreading every resize over threads that compete with the other workers.
  static const bool kSequential = (cv::setNumThreads(0), true);
  (void)kSequential;
  pool::ByteReader reader(task.bytes);
  const int width = reader.get<int>();
  const int height = reader.get<int>();
  WarpValues values;
  for_each_warp_value(values, [&reader](auto& value) { get_value(reader, value); });
  WarpTask args{adopt_block(width, height, std::move(task.block)), std::move(values)};
  RgbaImage gore = _warp_worker(args);
  args.segment = RgbaImage();  // the segment's pages go before the gore's are taken
  return {pool::ByteWriter().put(gore.width()).put(gore.height()).take(),
          pool::SharedBlock::from_rows(gore.data(), gore.size_bytes(), gore.size_bytes(), 1)};
}

// Initialising this constant registers the handler, so no start-up code has to call it.
const bool kWarpTaskRegistered = pool::register_task(kWarpTaskName, serve_warp_task);

}  // namespace

pool::Payload encode_warp_task(const RgbaImage& image, int left, int right,
                               const WarpValues& values) {
  (void)kWarpTaskRegistered;
  const int width = right - left;
  const int height = image.height();
  pool::ByteWriter writer;
  writer.put(width).put(height);
  for_each_warp_value(values, [&writer](const auto& value) { put_value(writer, value); });
  pool::Payload task{writer.take(), {}};
  // The segment's one copy, straight from the input's rows into shared memory.
  const std::uint8_t* first = height > 0 ? image.pixel(left, 0) : nullptr;
  task.block = pool::SharedBlock::from_rows(first, RgbaImage::byte_count(width, 1), image.stride(),
                                            static_cast<std::size_t>(height));
  return task;
}

RgbaImage decode_gore(pool::Payload result) {
  pool::ByteReader reader(result.bytes);
  const int width = reader.get<int>();
  const int height = reader.get<int>();
  return adopt_block(width, height, std::move(result.block));
}

}  // namespace pelorin
