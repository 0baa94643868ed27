/*
 * Judges a claimed width and height and either returns silently or throws. check_pixel_budget()
 * runs check_image_size() first, whose limits keep the later width * height * 4 from wrapping,
 * then compares the total with available_memory_bytes(). Where that figure is missing, the memory
 * comparison is skipped and the size passes.
 */
#include "platform/image/pixel_budget.h"

#include <limits>
#include <stdexcept>

#include "platform/sysinfo/system_info.h"

namespace pelorin {

std::optional<std::size_t> available_memory_bytes() {
  try {
    const sysinfo::SystemInfo* info = sysinfo::system_info();
    if (info == nullptr) return std::nullopt;
    return static_cast<std::size_t>(sysinfo::query_available_memory(*info));
  } catch (const std::exception&) {
    // No figure: only the overflow checks stand.
    return std::nullopt;
  }
}

void check_image_size(const std::string& name, long long width, long long height) {
  const std::string size = std::to_string(width) + " x " + std::to_string(height);
  if (width < 1 || height < 1) {
    throw std::runtime_error(name + ": invalid image size " + size);
  }
  constexpr std::size_t kMax = std::numeric_limits<std::size_t>::max();
  // Dividing avoids a product that could wrap, and width is at least 1 by now, so the divisor is
  // not zero. With a 32-bit size_t, 40000 x 40000 is refused: kMax / 4 / 40000 is 26843, less than
  // the height.
  if (width > std::numeric_limits<int>::max() || height > std::numeric_limits<int>::max() ||
      static_cast<std::size_t>(height) > kMax / 4 / static_cast<std::size_t>(width)) {
    throw std::runtime_error(name + ": image size " + size + " is too large");
  }
}

void check_pixel_budget(const std::string& name, long long width, long long height,
                        std::size_t extra_bytes) {
  check_image_size(name, width, height);
  const std::string size = std::to_string(width) + " x " + std::to_string(height);
  const std::size_t rgba = static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4;
  // Subtracting on the right keeps the test itself from wrapping, whatever `extra_bytes` is.
  if (rgba > std::numeric_limits<std::size_t>::max() - extra_bytes) {
    throw std::runtime_error(name + ": image size " + size + " is too large");
  }
  const std::size_t needed = rgba + extra_bytes;
  const std::optional<std::size_t> available = available_memory_bytes();
  if (available && needed > *available) {
    throw std::runtime_error(name + ": image size " + size + " needs " +
                             std::to_string(needed >> 20) + " MiB, more than the " +
                             std::to_string(*available >> 20) + " MiB of memory available");
  }
}

}  // namespace pelorin
