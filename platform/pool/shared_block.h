// A block of shared memory (a memfd) that two processes map, so that pixels
// cross between them without being copied.
//
// Ownership: a SharedBlock owns its descriptor and its mapping; moving hands
// both on. The memory lives until the last descriptor and the last mapping in
// any process are gone. Descriptors are close-on-exec.
// Threads: a plain value; the bytes may be written from several threads when
// each writes its own part.
// Errors: std::system_error when the operating system refuses a step.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/pool/unique_fd.h"

namespace pelorin::pool {

class SharedBlock {
 public:
  SharedBlock() = default;
  SharedBlock(SharedBlock&& other) noexcept;
  SharedBlock& operator=(SharedBlock&& other) noexcept;
  SharedBlock(const SharedBlock&) = delete;
  SharedBlock& operator=(const SharedBlock&) = delete;
  ~SharedBlock();

  // A new block of `bytes` zero bytes, mapped for reading and writing.
  static SharedBlock create(std::size_t bytes);
  // A new block, not mapped, holding `rows` runs of `row_bytes` bytes taken
  // `stride` bytes apart from `first_row`, one after the other. The kernel
  // copies them in, which is faster than faulting in a fresh mapping.
  static SharedBlock from_rows(const std::uint8_t* first_row, std::size_t row_bytes,
                               std::size_t stride, std::size_t rows);
  // Maps the whole of the shared-memory object behind `fd`, taking the
  // descriptor; the pages are mapped at once, as the caller is about to read them.
  static SharedBlock open(UniqueFd fd);

  bool valid() const { return fd_.valid() || mapping_ != nullptr; }
  std::uint8_t* data() const { return mapping_; }
  std::size_t size() const { return size_; }
  int fd() const { return fd_.get(); }

  // Drops the descriptor and keeps the mapping (enough for reading and writing).
  void close_fd() { fd_.reset(); }
  // Drops the mapping and keeps the descriptor (enough for handing it on).
  void unmap();
  // Gives up the mapping without unmapping it: the caller calls unmap_pages().
  std::uint8_t* release_mapping();
  static void unmap_pages(std::uint8_t* pixels, std::size_t bytes);

 private:
  UniqueFd fd_;
  std::uint8_t* mapping_ = nullptr;
  std::size_t size_ = 0;
};

}  // namespace pelorin::pool
