/*
 * Creates, fills and maps memfd blocks. create() sizes a new object and maps it for the caller to
 * write, from_rows() writes through the descriptor without mapping, and open() asks the received
 * descriptor for the size, so no length has to travel with it. Descriptor and mapping are held
 * separately and either may be dropped first; a null mapping_ means there is nothing to unmap.
 */
#include "platform/pool/shared_block.h"

#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <climits>

#include <cerrno>
#include <system_error>
#include <utility>
#include <vector>
#include <algorithm>

namespace pelorin::pool {
namespace {

[[noreturn]] void throw_errno(const char* what) {
  throw std::system_error(errno, std::generic_category(), what);
}

UniqueFd new_memfd() {
  UniqueFd fd(::memfd_create("pelorin-block", MFD_CLOEXEC));
  if (!fd.valid()) throw_errno("cannot create shared memory");
  return fd;
}

std::uint8_t* map_fd(int fd, std::size_t bytes, int flags = 0) {
  // mmap rejects a length of 0, so an empty block has a descriptor and no mapping.
  if (bytes == 0) return nullptr;
  void* p = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED | flags, fd, 0);
  if (p == MAP_FAILED) throw_errno("cannot map shared memory");
  return static_cast<std::uint8_t*>(p);
}

}  // namespace

SharedBlock::SharedBlock(SharedBlock&& other) noexcept
    : fd_(std::move(other.fd_)),
      mapping_(std::exchange(other.mapping_, nullptr)),
      size_(std::exchange(other.size_, 0)) {}

SharedBlock& SharedBlock::operator=(SharedBlock&& other) noexcept {
  if (this != &other) {
    unmap();
    fd_ = std::move(other.fd_);
    mapping_ = std::exchange(other.mapping_, nullptr);
    size_ = std::exchange(other.size_, 0);
  }
  return *this;
}

SharedBlock::~SharedBlock() { unmap(); }

SharedBlock SharedBlock::create(std::size_t bytes) {
  UniqueFd fd = new_memfd();
  if (::ftruncate(fd.get(), static_cast<off_t>(bytes)) != 0) {
    throw_errno("cannot size shared memory");
  }
  SharedBlock block;
  block.mapping_ = map_fd(fd.get(), bytes);
  block.size_ = bytes;
  block.fd_ = std::move(fd);
  return block;
}

SharedBlock SharedBlock::from_rows(const std::uint8_t* first_row, std::size_t row_bytes,
                                   std::size_t stride, std::size_t rows) {
  SharedBlock block;
  block.fd_ = new_memfd();
  block.size_ = row_bytes * rows;
  if (::ftruncate(block.fd_.get(), static_cast<off_t>(block.size_)) != 0) {
    throw_errno("cannot size shared memory");
  }
  // With row_bytes 0 the runs would be empty, pwritev would write nothing and the loop below would
  // never advance.
  if (block.size_ == 0) return block;
  // Rows that follow each other in memory go in as one run.
  const std::size_t rows_per_run = stride == row_bytes ? rows : 1;
  std::vector<iovec> runs;
  // With 3 rows of 100 bytes, a stride of 100 gives one run of 300; a stride of 128 gives three
  // runs of 100 at offsets 0, 128 and 256.
  for (std::size_t r = 0; r < rows; r += rows_per_run) {
    runs.push_back({const_cast<std::uint8_t*>(first_row) + r * stride,
                    row_bytes * std::min(rows_per_run, rows - r)});
  }
  std::size_t run = 0;
  off_t offset = 0;
  while (run < runs.size()) {
    // pwritev refuses more than IOV_MAX runs in one call, so longer lists go in batches.
    const int count = static_cast<int>(std::min<std::size_t>(runs.size() - run, IOV_MAX));
    const ssize_t written = ::pwritev(block.fd_.get(), runs.data() + run, count, offset);
    if (written < 0) {
      if (errno == EINTR) continue;
      throw_errno("cannot write shared memory");
    }
    offset += written;
    // Step over the runs written whole; a partly written one continues where it stopped.
    for (auto left = static_cast<std::size_t>(written); left > 0;) {
      // If 130 bytes of two 100-byte runs were written, run 0 is finished and run 1 moves on by 30
      // with 70 left.
      const std::size_t step = std::min(left, runs[run].iov_len);
      runs[run].iov_base = static_cast<std::uint8_t*>(runs[run].iov_base) + step;
      runs[run].iov_len -= step;
      left -= step;
      if (runs[run].iov_len == 0) ++run;
    }
  }
  return block;
}

SharedBlock SharedBlock::open(UniqueFd fd) {
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) throw_errno("cannot inspect shared memory");
  SharedBlock block;
  block.size_ = static_cast<std::size_t>(st.st_size);
  block.mapping_ = map_fd(fd.get(), block.size_, MAP_POPULATE);
  block.fd_ = std::move(fd);
  return block;
}

void SharedBlock::unmap() {
  // size_ stays, as it still describes the object behind the descriptor; the nulled mapping_ makes
  // a second call do nothing.
  unmap_pages(std::exchange(mapping_, nullptr), size_);
}

// The destructor then finds nothing to unmap, and size() still gives the length that unmap_pages()
// needs.
std::uint8_t* SharedBlock::release_mapping() { return std::exchange(mapping_, nullptr); }

void SharedBlock::unmap_pages(std::uint8_t* pixels, std::size_t bytes) {
  if (pixels != nullptr && bytes != 0) ::munmap(pixels, bytes);
}

}  // namespace pelorin::pool
