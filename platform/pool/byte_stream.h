// Writing and reading the small byte messages that travel with pool tasks:
// fixed-size values in the machine's own layout (both ends are the same
// executable) and length-prefixed texts.
//
// Errors: ByteReader throws PoolError when a message ends early.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <type_traits>

#include "platform/pool/pool_error.h"

namespace pelorin::pool {

class ByteWriter {
 public:
  template <typename T>
  ByteWriter& put(T value) {
    static_assert(std::is_trivially_copyable_v<T>);
    bytes_.append(reinterpret_cast<const char*>(&value), sizeof(T));
    return *this;
  }
  ByteWriter& put_text(std::string_view text) {
    put<std::uint32_t>(static_cast<std::uint32_t>(text.size()));
    bytes_.append(text);
    return *this;
  }
  std::string take() { return std::move(bytes_); }

 private:
  std::string bytes_;
};

class ByteReader {
 public:
  explicit ByteReader(std::string_view bytes) : bytes_(bytes) {}

  template <typename T>
  T get() {
    static_assert(std::is_trivially_copyable_v<T>);
    T value{};
    std::memcpy(&value, take(sizeof(T)).data(), sizeof(T));
    return value;
  }
  std::string_view get_text() { return take(get<std::uint32_t>()); }
  std::string_view rest() { return take(bytes_.size()); }

 private:
  std::string_view take(std::size_t n) {
    if (n > bytes_.size()) throw PoolError("pool message ends early");
    const std::string_view part = bytes_.substr(0, n);
    bytes_.remove_prefix(n);
    return part;
  }
  std::string_view bytes_;
};

}  // namespace pelorin::pool
