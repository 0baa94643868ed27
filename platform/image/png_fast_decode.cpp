#include "platform/image/png_fast_decode.h"

#include <isa-l/crc.h>
#include <isa-l/igzip_lib.h>

#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/image/png_unfilter.h"
#include "platform/parallel/task_group.h"

namespace pelorin {
namespace {

// Wider rows (a million RGBA pixels) are left to libpng rather than given
// buffers of their size.
constexpr std::size_t kMaxRgbaRowBytes = std::size_t{4} << 20;
// What is read from the file at a time, and what one block of filtered rows
// holds at most: large enough that ISA-L's set-up for each call and the
// hand-over of blocks cost nothing, small enough for the blocks in flight to
// stay in the last-level cache. Four in flight ride out the helper's page
// faults on the fresh picture.
constexpr std::size_t kReadBytes = std::size_t{1} << 20;
constexpr std::size_t kBlockBytes = std::size_t{2} << 20;
constexpr std::size_t kSlots = 4;
// unfilter_row_to_rgba() may read up to 4 bytes past a row.
constexpr std::size_t kRowSlack = 16;

std::uint32_t big_endian32(const std::uint8_t* p) {
  return std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 |
         std::uint32_t{p[3]};
}

// The data of consecutive IDAT chunks as one stream, read as libpng reads
// it: each chunk's CRC checked as soon as its data is through, the next
// chunk's header read only when more data is wanted.
class IdatReader {
 public:
  explicit IdatReader(std::FILE* file) : file_(file) {}

  // Up to `capacity` bytes of the stream; 0 when it cannot go on: the file
  // ends, a CRC is wrong, a length is out of range or the next chunk is no
  // IDAT (for libpng, "Not enough image data").
  std::size_t read(std::uint8_t* buffer, std::size_t capacity) {
    while (left_ == 0) {
      if (!next_chunk()) return 0;
    }
    const std::size_t n = std::min<std::size_t>(capacity, left_);
    if (std::fread(buffer, 1, n, file_) != n) return 0;
    crc_ = crc32_gzip_refl(crc_, buffer, n);
    left_ -= n;
    if (left_ == 0 && !crc_matches()) return 0;
    return n;
  }

  // Whether the chunk last read from has been read to its end.
  bool at_chunk_end() const { return left_ == 0; }

 private:
  bool next_chunk() {
    std::uint8_t header[8];
    if (std::fread(header, 1, sizeof header, file_) != sizeof header) return false;
    const std::uint32_t length = big_endian32(header);
    if (length > 0x7fffffffu || std::memcmp(header + 4, "IDAT", 4) != 0) return false;
    crc_ = crc32_gzip_refl(0, header + 4, 4);
    left_ = length;
    return length > 0 || crc_matches();
  }

  bool crc_matches() {
    std::uint8_t stored[4];
    return std::fread(stored, 1, sizeof stored, file_) == sizeof stored &&
           big_endian32(stored) == crc_;
  }

  std::FILE* file_;
  std::uint32_t left_ = 0;  // data bytes of the current chunk not yet read
  std::uint32_t crc_ = 0;
};

// Blocks of whole filtered rows on their way from the inflating thread to
// the picture. They are unfiltered strictly in order, as each row needs the
// one above, by the helper thread or, whenever the inflating thread would
// otherwise wait for a free buffer, by the inflating thread itself; so the
// work gets done even when the helper never starts.
class RowPipeline {
 public:
  RowPipeline(const PngFastLayout& layout, RgbaImage& image)
      : layout_(layout),
        image_(image),
        stride_(1 + static_cast<std::size_t>(layout.width) * layout.channels),
        rows_per_block_(static_cast<int>(std::clamp<std::size_t>(
            kBlockBytes / stride_, 1, static_cast<std::size_t>(layout.height)))),
        blocks_((static_cast<std::size_t>(layout.height) + rows_per_block_ - 1) /
                rows_per_block_),
        slots_(std::min(kSlots, blocks_)),
        slot_bytes_(stride_ * rows_per_block_ + kRowSlack),
        // Not zeroed: only what the stream really fills is ever touched.
        buffers_(new std::uint8_t[slots_ * slot_bytes_]),
        zero_row_(static_cast<std::size_t>(layout.width) * 4) {}

  std::size_t block_count() const { return blocks_; }
  std::size_t block_bytes(std::size_t block) const { return stride_ * rows_in(block); }

  // The buffer for `block` once the block that used it before is unfiltered;
  // null when unfiltering has failed.
  std::uint8_t* acquire(std::size_t block) {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      if (failed_) return nullptr;
      if (block < unfiltered_ + slots_) return buffers_.get() + block % slots_ * slot_bytes_;
      if (!busy_ && unfiltered_ < published_) {
        unfilter_next(lock);
      } else {
        changed_.wait(lock);
      }
    }
  }

  // `block` is filled.
  void publish(std::size_t block) {
    const std::lock_guard<std::mutex> lock(mutex_);
    published_ = block + 1;
    changed_.notify_all();
  }

  // Unfilters what is published and not yet unfiltered; whether every block
  // went through.
  bool finish() {
    std::unique_lock<std::mutex> lock(mutex_);
    while (!failed_ && unfiltered_ < published_) {
      if (!busy_) {
        unfilter_next(lock);
      } else {
        changed_.wait(lock);
      }
    }
    return !failed_ && unfiltered_ == blocks_;
  }

  // The helper thread's work: unfilters blocks as they are published until
  // all are done or close() is called.
  void help() {
    std::unique_lock<std::mutex> lock(mutex_);
    while (!failed_ && !closed_ && unfiltered_ < blocks_) {
      if (!busy_ && unfiltered_ < published_) {
        unfilter_next(lock);
      } else {
        changed_.wait(lock);
      }
    }
  }

  void close() {
    const std::lock_guard<std::mutex> lock(mutex_);
    closed_ = true;
    changed_.notify_all();
  }

 private:
  int rows_in(std::size_t block) const {
    const std::size_t first = block * rows_per_block_;
    return static_cast<int>(std::min<std::size_t>(rows_per_block_, layout_.height - first));
  }

  // REQUIRES: the lock is held, no block is being unfiltered and one is
  // published. Unfilters it with the lock released.
  void unfilter_next(std::unique_lock<std::mutex>& lock) {
    busy_ = true;
    const std::size_t block = unfiltered_;
    lock.unlock();
    const bool ok = unfilter_block(block);
    lock.lock();
    busy_ = false;
    if (ok) {
      ++unfiltered_;
    } else {
      failed_ = true;
    }
    changed_.notify_all();
  }

  bool unfilter_block(std::size_t block) {
    const std::uint8_t* row = buffers_.get() + block % slots_ * slot_bytes_;
    const int first = static_cast<int>(block * rows_per_block_);
    const int rows = rows_in(block);
    for (int y = first; y < first + rows; ++y, row += stride_) {
      const std::uint8_t* prior = y == 0 ? zero_row_.data() : image_.row(y - 1);
      if (!unfilter_row_to_rgba(row[0], row + 1, prior, image_.row(y), layout_.width,
                                layout_.channels)) {
        return false;
      }
    }
    return true;
  }

  const PngFastLayout layout_;
  RgbaImage& image_;
  const std::size_t stride_;  // a filtered row with its filter-type byte
  const int rows_per_block_;
  const std::size_t blocks_;
  const std::size_t slots_;
  const std::size_t slot_bytes_;
  const std::unique_ptr<std::uint8_t[]> buffers_;
  const std::vector<std::uint8_t> zero_row_;  // the "row above" the first

  std::mutex mutex_;
  std::condition_variable changed_;
  std::size_t published_ = 0;   // blocks filled
  std::size_t unfiltered_ = 0;  // blocks in the picture
  bool busy_ = false;           // a thread is unfiltering block unfiltered_
  bool failed_ = false;
  bool closed_ = false;
};

// Inflates the IDAT stream into the pipeline's blocks. Whether the stream is
// exactly what libpng accepts without a word: its header, its Adler-32, the
// bytes the rows need and nothing after them in the chunk where it ends.
bool inflate_rows(std::FILE* file, std::uint64_t raw_bytes, RowPipeline& pipeline) {
  IdatReader idat(file);
  const std::unique_ptr<std::uint8_t[]> input(new std::uint8_t[kReadBytes]);  // not zeroed
  const auto state = std::make_unique<inflate_state>();
  isal_inflate_init(state.get());
  state->crc_flag = ISAL_ZLIB;
  state->next_in = input.get();  // empty, but never a null pointer to copy from
  int first_byte = -1;
  // One run of ISA-L on what it holds (which may be output or bits it has
  // taken in but not yet used); when that gets it nowhere, more of the
  // stream. False when it fails, or is stuck with no more to be had.
  auto step = [&] {
    const std::uint32_t in = state->avail_in, out = state->avail_out;
    const int block_state = state->block_state;
    if (isal_inflate(state.get()) != ISAL_DECOMP_OK) return false;
    if (state->avail_in != in || state->avail_out != out || state->block_state != block_state) {
      return true;
    }
    if (state->avail_in > 0) return false;
    const std::size_t n = idat.read(input.get(), kReadBytes);
    if (n == 0) return false;
    if (first_byte < 0) first_byte = input[0];
    state->next_in = input.get();
    state->avail_in = static_cast<std::uint32_t>(n);
    return true;
  };

  for (std::size_t block = 0; block < pipeline.block_count(); ++block) {
    std::uint8_t* out = pipeline.acquire(block);
    if (out == nullptr) return false;
    state->next_out = out;
    state->avail_out = static_cast<std::uint32_t>(pipeline.block_bytes(block));
    while (state->avail_out > 0) {
      if (state->block_state == ISAL_BLOCK_FINISH || !step()) return false;
    }
    pipeline.publish(block);
  }
  // Every row is in: the stream must end now, giving nothing more.
  std::uint8_t spare[64];
  while (state->block_state != ISAL_BLOCK_FINISH) {
    state->next_out = spare;
    state->avail_out = sizeof spare;
    if (!step() || state->avail_out != sizeof spare) return false;
  }
  // Bytes after the stream: unread input, whole bytes ISA-L has taken in
  // (fewer than 8 bits are the last deflate byte's padding), or the rest of
  // the chunk.
  if (state->avail_in != 0 || state->read_in_length >= 8 || !idat.at_chunk_end()) return false;
  // zlib refuses a window over 32 KiB. A smaller one bounds the distances
  // zlib accepts, which ISA-L does not check, so it only passes where no
  // distance can reach that far.
  const int window_bits = (first_byte >> 4) + 8;
  return window_bits <= 15 && (window_bits == 15 || raw_bytes <= (std::uint64_t{1} << window_bits));
}

}  // namespace

bool png_fast_layout_supported(const PngFastLayout& layout) {
  return png_unfilter_available() && layout.channels >= 1 && layout.channels <= 4 &&
         layout.width >= 1 && layout.height >= 1 &&
         static_cast<std::size_t>(layout.width) * 4 <= kMaxRgbaRowBytes;
}

bool decode_png_idat_fast(std::FILE* file, long first_idat, const PngFastLayout& layout,
                          RgbaImage& image) {
  if (!png_fast_layout_supported(layout) || image.width() != layout.width ||
      image.height() != layout.height || std::fseek(file, first_idat, SEEK_SET) != 0) {
    return false;
  }
  const std::uint64_t raw_bytes =
      static_cast<std::uint64_t>(layout.height) *
      (1 + static_cast<std::uint64_t>(layout.width) * layout.channels);
  RowPipeline pipeline(layout, image);
  parallel::TaskGroup helper;
  // Destroyed before the group, so that a helper still waiting is released
  // before the group joins it, however this function is left.
  struct CloseOnExit {
    RowPipeline& pipeline;
    ~CloseOnExit() { pipeline.close(); }
  } close_on_exit{pipeline};
  helper.run(0, [&pipeline] { pipeline.help(); });
  const bool ok = inflate_rows(file, raw_bytes, pipeline) && pipeline.finish();
  pipeline.close();
  helper.wait();
  return ok;
}

}  // namespace pelorin
