// gore_bench info FILE: what the image layer reads from FILE, one fact a line.
#include <array>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <iostream>
#include <string>

#include "platform/image/image_file.h"

namespace pelorin::bench {
namespace {

// SHA-256 (FIPS 180-4), enough to fingerprint decoded pixels.
class Sha256 {
 public:
  // Bytes gather in block_ and each full 64 is compressed at once, so fill_ is below 64 between
  // calls and input may arrive in pieces of any size.
  void update(const std::uint8_t* data, std::size_t size) {
    for (std::size_t i = 0; i < size; ++i) {
      block_[fill_++] = data[i];
      if (fill_ == 64) {
        compress();
        fill_ = 0;
      }
    }
    length_ += size;
  }

  // Pads through update() and so changes the state: call it once, after the last data. For 3
  // bytes, 0x80 brings fill_ to 4, 52 zeros bring it to 56 and the 8 length bytes complete the
  // block.
  std::string hex() {
    // Taken before the padding, because update() adds the padding bytes to length_ as well.
    const std::uint64_t bits = length_ * 8;
    const std::uint8_t one = 0x80, zero = 0;
    update(&one, 1);
    while (fill_ != 56) update(&zero, 1);
    // The length goes in with its highest byte first, as the standard requires.
    for (int i = 7; i >= 0; --i) {
      const auto b = static_cast<std::uint8_t>(bits >> (8 * i));
      update(&b, 1);
    }
    std::string out;
    char buf[9];
    for (std::uint32_t v : state_) {
      std::snprintf(buf, sizeof buf, "%08x", v);
      out += buf;
    }
    return out;
  }

 private:
  // n must be 1 to 31, as a shift by 32 is undefined; the callers pass constants from 2 to 25.
  static std::uint32_t rotr(std::uint32_t x, int n) { return (x >> n) | (x << (32 - n)); }

  void compress() {
    static constexpr std::uint32_t k[64] = {
        0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4,
        0xab1c5ed5, 0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe,
        0x9bdc06a7, 0xc19bf174, 0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f,
        0x4a7484aa, 0x5cb0a9dc, 0x76f988da, 0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7,
        0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967, 0x27b70a85, 0x2e1b2138, 0x4d2c6dfc,
        0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85, 0xa2bfe8a1, 0xa81a664b,
        0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070, 0x19a4c116,
        0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
        0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7,
        0xc67178f2};
    std::uint32_t w[64];
    for (int i = 0; i < 16; ++i) {
      // Words are big-endian: bytes 61 62 63 80 become 0x61626380. The cast keeps the top byte
      // from being shifted into the sign bit of an int.
      w[i] = static_cast<std::uint32_t>(block_[i * 4]) << 24 | block_[i * 4 + 1] << 16 |
             block_[i * 4 + 2] << 8 | block_[i * 4 + 3];
    }
    for (int i = 16; i < 64; ++i) {
      const std::uint32_t s0 = rotr(w[i - 15], 7) ^ rotr(w[i - 15], 18) ^ (w[i - 15] >> 3);
      const std::uint32_t s1 = rotr(w[i - 2], 17) ^ rotr(w[i - 2], 19) ^ (w[i - 2] >> 10);
      // Sums here and in the rounds rely on unsigned wrap-around modulo 2^32.
      w[i] = w[i - 16] + s0 + w[i - 7] + s1;
    }
    std::uint32_t a = state_[0], b = state_[1], c = state_[2], d = state_[3], e = state_[4],
                  f = state_[5], g = state_[6], h = state_[7];
    for (int i = 0; i < 64; ++i) {
      const std::uint32_t t1 =
          h + (rotr(e, 6) ^ rotr(e, 11) ^ rotr(e, 25)) + ((e & f) ^ (~e & g)) + k[i] + w[i];
      const std::uint32_t t2 = (rotr(a, 2) ^ rotr(a, 13) ^ rotr(a, 22)) + ((a & b) ^ (a & c) ^ (b & c));
      h = g;
      g = f;
      f = e;
      e = d + t1;
      d = c;
      c = b;
      b = a;
      a = t1 + t2;
    }
    const std::uint32_t add[8] = {a, b, c, d, e, f, g, h};
    // The round result is added to the old state, not stored over it, which chains each block to
    // those before it.
    for (int i = 0; i < 8; ++i) state_[i] += add[i];
  }

  std::array<std::uint32_t, 8> state_ = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                                         0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};
  std::array<std::uint8_t, 64> block_{};
  std::size_t fill_ = 0;
  std::uint64_t length_ = 0;
};

// The shortest text that reads back as the same double.
std::string number(double v) {
  char buf[64];
  const auto result = std::to_chars(buf, buf + sizeof buf, v);
  // to_chars writes no terminator, so the end comes from result.ptr; 300.0 gives "300".
  return std::string(buf, result.ptr);
}

// A rational is printed as stored, without reducing it, so 3000000/10000 stays distinct from
// 300/1.
std::string tag_text(const std::optional<TiffTagValue>& tag) {
  if (!tag) return "none";
  if (const double* d = std::get_if<double>(&*tag)) return number(*d);
  const TiffRational& r = std::get<TiffRational>(*tag);
  return std::to_string(r.numerator) + "/" + std::to_string(r.denominator);
}

}  // namespace

int run_info(int argc, char** argv) {
  if (argc != 1) {
    std::cerr << "usage: gore_bench info FILE\n";
    return 2;
  }
  try {
    const DecodedImage decoded = decode_image_file(argv[0]);
    const RgbaImage rgba = decoded.to_rgba();
    std::cout << "format=" << format_name(decoded.format()) << '\n';
    std::cout << "size=" << decoded.width() << 'x' << decoded.height() << '\n';
    if (decoded.dpi()) {
      std::cout << "dpi=" << number(decoded.dpi()->x) << ',' << number(decoded.dpi()->y) << '\n';
    } else {
      std::cout << "dpi=none\n";
    }
    // The two tag lines appear only when the image carries TIFF tags, while the dpi line is
    // printed either way.
    if (decoded.tiff_tags()) {
      std::cout << "tiff282=" << tag_text(decoded.tiff_tags()->x_resolution) << '\n';
      std::cout << "tiff283=" << tag_text(decoded.tiff_tags()->y_resolution) << '\n';
    }
    const std::uint8_t* p = rgba.data();
    // Without the casts the stream would print these bytes as characters.
    std::cout << "pixel0=" << int(p[0]) << ',' << int(p[1]) << ',' << int(p[2]) << ','
              << int(p[3]) << '\n';
    Sha256 sha;
    // The hash covers the RGBA pixels and not the file, so two files that decode to the same
    // pixels give the same value whatever their format.
    sha.update(rgba.data(), rgba.size_bytes());
    std::cout << "rgba_sha256=" << sha.hex() << '\n';
    return 0;
  } catch (const std::exception& e) {
    std::cerr << e.what() << '\n';
    return 1;
  }
}

}  // namespace pelorin::bench
