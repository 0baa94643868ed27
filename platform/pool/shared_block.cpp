#include "platform/pool/shared_block.h"

#include <sys/mman.h>
#include <sys/stat.h>

#include <cerrno>
#include <system_error>
#include <utility>

namespace pelorin::pool {
namespace {

[[noreturn]] void throw_errno(const char* what) {
  throw std::system_error(errno, std::generic_category(), what);
}

std::uint8_t* map_fd(int fd, std::size_t bytes) {
  if (bytes == 0) return nullptr;
  void* p = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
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
  UniqueFd fd(::memfd_create("pelorin-block", MFD_CLOEXEC));
  if (!fd.valid()) throw_errno("cannot create shared memory");
  if (::ftruncate(fd.get(), static_cast<off_t>(bytes)) != 0) {
    throw_errno("cannot size shared memory");
  }
  SharedBlock block;
  block.mapping_ = map_fd(fd.get(), bytes);
  block.size_ = bytes;
  block.fd_ = std::move(fd);
  return block;
}

SharedBlock SharedBlock::open(UniqueFd fd) {
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) throw_errno("cannot inspect shared memory");
  SharedBlock block;
  block.size_ = static_cast<std::size_t>(st.st_size);
  block.mapping_ = map_fd(fd.get(), block.size_);
  block.fd_ = std::move(fd);
  return block;
}

void SharedBlock::unmap() {
  unmap_pages(std::exchange(mapping_, nullptr), size_);
}

std::uint8_t* SharedBlock::release_mapping() { return std::exchange(mapping_, nullptr); }

void SharedBlock::unmap_pages(std::uint8_t* pixels, std::size_t bytes) {
  if (pixels != nullptr && bytes != 0) ::munmap(pixels, bytes);
}

}  // namespace pelorin::pool
