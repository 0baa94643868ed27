// libFuzzer harness for the image decoder: any bytes, as a file, through
// decode_image_file() and to_rgba(). Built by build.sh, not by the normal build.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <string>

#include "platform/image/image_file.h"

namespace {

// One in-memory file, rewritten for every input; its /proc path is what the
// decoder opens.
int memory_file() {
  static const int fd = ::memfd_create("fuzz_input", 0);
  if (fd < 0) std::abort();
  return fd;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const int fd = memory_file();
  if (::ftruncate(fd, 0) != 0 || ::pwrite(fd, data, size, 0) != static_cast<ssize_t>(size)) {
    std::abort();
  }
  const std::string path = "/proc/self/fd/" + std::to_string(fd);
  try {
    const pelorin::DecodedImage decoded = pelorin::decode_image_file(path);
    // The budget admits whatever the machine holds; the fuzzer's own memory
    // limit is far smaller, so pictures claiming more than 16 megapixels are
    // left at their header.
    if (static_cast<long long>(decoded.width()) * decoded.height() > (16 << 20)) return 0;
    const pelorin::RgbaImage rgba = decoded.to_rgba();
    if (rgba.width() != decoded.width() || rgba.height() != decoded.height()) std::abort();
    // Touch every byte so an uninitialised or short image shows under the sanitizers.
    unsigned sum = 0;
    for (std::size_t i = 0; i < rgba.size_bytes(); ++i) sum += rgba.data()[i];
    if (sum == 0xdeadbeef) std::abort();
  } catch (const std::runtime_error&) {
    // A clean refusal is a fine outcome.
  }
  return 0;
}
