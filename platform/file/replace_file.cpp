#include "platform/file/replace_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <string_view>

namespace pelorin {
namespace {

namespace fs = std::filesystem;

std::runtime_error failure(const fs::path& path, const std::string& what, int err) {
  return std::runtime_error(path.string() + ": " + what + ": " + std::strerror(err));
}

// Where a write to `path` lands: the file itself, or the final destination of
// a chain of symbolic links (which may not exist yet).
fs::path write_destination(const fs::path& path) {
  fs::path p = path;
  for (int hops = 0; hops < 40; ++hops) {
    std::error_code ec;
    if (!fs::is_symlink(fs::symlink_status(p, ec))) return p;
    const fs::path link = fs::read_symlink(p, ec);
    if (ec) throw failure(path, "cannot read the symbolic link", ec.value());
    p = link.is_absolute() ? link : p.parent_path() / link;
  }
  throw failure(path, "cannot follow the symbolic links", ELOOP);
}

// Creates a new, empty file beside `target` (mode 0666 less the umask) and
// gives its descriptor, or -1 with errno set.
int create_temporary(const fs::path& target, fs::path& temporary) {
  std::random_device seed;
  std::mt19937_64 random(seed());
  const fs::path folder = target.parent_path().empty() ? fs::path(".") : target.parent_path();
  for (int attempt = 0; attempt < 100; ++attempt) {
    char suffix[32];
    std::snprintf(suffix, sizeof suffix, ".%012llx.tmp",
                  static_cast<unsigned long long>(random() & 0xffffffffffffULL));
    std::string name = ".";
    name += target.filename().string();
    name += suffix;
    temporary = folder / name;
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  errno = EEXIST;
  return -1;
}

// Runs `write` on `stream` and checks that everything reached the stream.
void write_all(const fs::path& path, std::FILE* stream,
               const std::function<void(std::FILE* stream)>& write) {
  write(stream);
  if (std::fflush(stream) != 0 || std::ferror(stream) != 0) {
    throw failure(path, "write failed", errno != 0 ? errno : EIO);
  }
}

// Makes the filesystem set aside the blocks for `length` bytes of `fd` before
// any old byte is overwritten, so that a full disk refuses the write here and
// not half way through it. The file grows to `length` here when that is
// longer (FALLOC_FL_KEEP_SIZE would skip the file size limit, which the write
// would then meet half way); a refusal gives back the old length, and the old
// bytes themselves are never touched. Where the filesystem cannot
// reserve space at all (NFS before 4.2, many FUSE mounts), the file is written
// without a reservation, as before, and a full disk there can still cut it.
void reserve(const fs::path& target, int fd, off_t old_length, off_t length) {
  int rc;
  do {
    rc = ::fallocate(fd, 0, 0, length);
  } while (rc != 0 && errno == EINTR);
  if (rc == 0) return;
  const int err = errno;
  if (err == EOPNOTSUPP || err == ENOSYS || err == ENODEV || err == ESPIPE) return;
  if (::ftruncate(fd, old_length) != 0) {
    // Only blocks the refused reservation added lie past the old length;
    // the refusal is what the user needs to hear.
  }
  throw failure(target, "write failed", err);
}

void write_fully(const fs::path& target, int fd, std::string_view content) {
  while (!content.empty()) {
    const ssize_t n = ::write(fd, content.data(), content.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) throw failure(target, "write failed", n < 0 ? errno : EIO);
    content.remove_prefix(static_cast<std::size_t>(n));
  }
}

// Writes `content` over the file open as `fd` from its start: space first,
// then the bytes, then the cut to the new length. The file is opened without
// truncating it, so a refusal leaves the old content whole; only an I/O error
// (or a power loss) during the write can still leave old and new mixed.
void overwrite(const fs::path& target, int fd, std::string_view content) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) throw failure(target, "cannot open for writing", errno);
  // A pipe or a device has no length to reserve or cut: it takes the bytes
  // as they come, as before.
  const bool regular = S_ISREG(st.st_mode);
  const auto length = static_cast<off_t>(content.size());
  if (regular && length > 0) reserve(target, fd, st.st_size, length);
  write_fully(target, fd, content);
  if (regular && (::ftruncate(fd, length) != 0 || ::fsync(fd) != 0)) {
    throw failure(target, "write failed", errno);
  }
}

// The fallback for a folder that takes no new file: the whole content is made
// in memory first, so a failing `write` leaves the file untouched, and its
// space is reserved before the file is touched, so a full disk does too.
void write_in_place(const fs::path& target, const std::function<void(std::FILE* stream)>& write) {
  char* buffer = nullptr;
  std::size_t size = 0;
  std::FILE* memory = ::open_memstream(&buffer, &size);
  if (memory == nullptr) throw failure(target, "cannot buffer the new content", errno);
  try {
    write_all(target, memory, write);
  } catch (...) {
    std::fclose(memory);
    std::free(buffer);
    throw;
  }
  std::fclose(memory);
  const std::unique_ptr<char, decltype(&std::free)> content(buffer, &std::free);
  const int fd = ::open(target.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
  if (fd < 0) throw failure(target, "cannot open for writing", errno);
  try {
    overwrite(target, fd, std::string_view(content.get(), size));
  } catch (...) {
    ::close(fd);
    throw;
  }
  if (::close(fd) != 0) throw failure(target, "close failed", errno);
}

}  // namespace

void replace_file(const std::filesystem::path& path,
                  const std::function<void(std::FILE* stream)>& write) {
  const fs::path target = write_destination(path);
  struct stat existing {};
  const bool exists = ::stat(target.c_str(), &existing) == 0;
  if (exists && S_ISDIR(existing.st_mode)) throw failure(path, "cannot replace", EISDIR);
  // A file the user may not write stays as it is, although its folder would
  // let a rename replace it.
  if (exists && ::access(target.c_str(), W_OK) != 0) {
    throw failure(path, "cannot open for writing", errno);
  }

  fs::path temporary;
  const int fd = create_temporary(target, temporary);
  if (fd < 0) {
    if (errno == EACCES || errno == EPERM || errno == EROFS) {
      write_in_place(target, write);
      return;
    }
    throw failure(path, "cannot create a temporary file beside it", errno);
  }
  std::FILE* stream = ::fdopen(fd, "wb");
  if (stream == nullptr) {
    const int err = errno;
    ::close(fd);
    ::unlink(temporary.c_str());
    throw failure(path, "cannot write a temporary file", err);
  }
  try {
    if (exists) {
      // The replacement keeps the old file's permission bits (and, where we
      // may, its owner).
      if (::fchown(fd, existing.st_uid, existing.st_gid) != 0) {
        // Not the owner: the new file stays ours, as any editor's would.
      }
      if (::fchmod(fd, existing.st_mode & 07777) != 0) {
        throw failure(path, "cannot set the permissions", errno);
      }
    }
    write_all(path, stream, write);
    if (::fsync(fd) != 0) throw failure(path, "write failed", errno);
  } catch (...) {
    std::fclose(stream);
    ::unlink(temporary.c_str());
    throw;
  }
  if (std::fclose(stream) != 0) {
    const int err = errno;
    ::unlink(temporary.c_str());
    throw failure(path, "close failed", err);
  }
  if (::rename(temporary.c_str(), target.c_str()) != 0) {
    const int err = errno;
    ::unlink(temporary.c_str());
    throw failure(path, "cannot replace", err);
  }
}

void replace_file_contents(const std::filesystem::path& path, std::string_view content) {
  replace_file(path, [&](std::FILE* f) {
    if (!content.empty() && std::fwrite(content.data(), 1, content.size(), f) != content.size()) {
      throw std::runtime_error(path.string() + ": write failed: " + std::strerror(errno));
    }
  });
}

}  // namespace pelorin
