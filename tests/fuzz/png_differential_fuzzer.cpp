// libFuzzer harness holding the fast PNG decoder to libpng: whenever the
// fast decoder claims a file, libpng must decode it as well, to the same
// pixels; and what the program gets must be what libpng alone gives. Built
// by build.sh, not by the normal build.
//
// Nearly every mutation breaks a CRC or the Adler-32, which both decoders
// refuse at once. So an input of even length is first repaired: its zlib
// stream's Adler-32 set to that of what ISA-L inflates from it, then every
// chunk's CRC recomputed. Odd lengths go in as they are, for the checks
// themselves.
#include <isa-l/crc.h>
#include <isa-l/igzip_lib.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/image/image_file.h"
#include "platform/image/png_decode_paths.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

std::uint32_t big_endian32(const std::uint8_t* p) {
  return std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 |
         std::uint32_t{p[3]};
}

void put_big_endian32(std::uint8_t* p, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(v >> (24 - 8 * i));
}

struct Chunk {
  std::size_t start;  // of its length field
  std::uint32_t length;
  bool idat;
};

std::vector<Chunk> chunks_of(const Bytes& png) {
  std::vector<Chunk> chunks;
  for (std::size_t at = 8; at + 12 <= png.size();) {
    const std::uint32_t length = big_endian32(&png[at]);
    if (length > png.size() - at - 12) break;
    chunks.push_back({at, length, std::memcmp(&png[at + 4], "IDAT", 4) == 0});
    at += 12 + length;
  }
  return chunks;
}

// Sets the Adler-32 after the deflate data of the IDAT chunks to that of the
// bytes ISA-L inflates from it, where it inflates to an end within a sane
// size and the four bytes are there.
void repair_adler32(Bytes& png, const std::vector<Chunk>& chunks) {
  std::vector<std::size_t> where;  // file offset of each byte of the stream
  for (const Chunk& c : chunks) {
    for (std::size_t i = 0; c.idat && i < c.length; ++i) where.push_back(c.start + 8 + i);
  }
  if (where.size() < 6) return;
  Bytes stream(where.size());
  for (std::size_t i = 0; i < where.size(); ++i) stream[i] = png[where[i]];
  const auto state = std::make_unique<inflate_state>();
  isal_inflate_init(state.get());
  state->next_in = stream.data() + 2;  // the zlib header is left as it is
  state->avail_in = static_cast<std::uint32_t>(stream.size() - 2);
  Bytes out(std::size_t{1} << 20);
  std::uint32_t adler = 1;
  for (std::size_t total = 0; state->block_state != ISAL_BLOCK_FINISH; total += out.size()) {
    if (total > (std::size_t{96} << 20)) return;
    state->next_out = out.data();
    state->avail_out = static_cast<std::uint32_t>(out.size());
    const std::uint32_t in = state->avail_in;
    if (isal_inflate(state.get()) != ISAL_DECOMP_OK) return;
    const std::size_t n = out.size() - state->avail_out;
    adler = isal_adler32(adler, out.data(), n);
    if (n == 0 && state->avail_in == in && state->block_state != ISAL_BLOCK_FINISH) return;
  }
  const std::size_t end = stream.size() - state->avail_in - state->read_in_length / 8;
  if (end + 4 > stream.size()) return;
  for (int i = 0; i < 4; ++i) {
    png[where[end + i]] = static_cast<std::uint8_t>(adler >> (24 - 8 * i));
  }
}

void repair(Bytes& png) {
  const std::vector<Chunk> chunks = chunks_of(png);
  repair_adler32(png, chunks);
  for (const Chunk& c : chunks) {
    put_big_endian32(&png[c.start + 8 + c.length],
                     crc32_gzip_refl(0, &png[c.start + 4], 4 + c.length));
  }
}

// One in-memory file, rewritten for every input; its /proc path is what the
// decoders open.
int memory_file() {
  static const int fd = ::memfd_create("fuzz_input", 0);
  if (fd < 0) std::abort();
  return fd;
}

[[noreturn]] void finding(const char* what, const std::string& detail) {
  std::fprintf(stderr, "finding: %s %s\n", what, detail.c_str());
  std::abort();
}

bool same_pixels(const pelorin::RgbaImage& a, const pelorin::RgbaImage& b) {
  return a.width() == b.width() && a.height() == b.height() &&
         std::memcmp(a.data(), b.data(), a.size_bytes()) == 0;
}

struct Outcome {
  std::optional<pelorin::RgbaImage> image;
  std::string error;
};

template <typename Decode>
Outcome outcome_of(Decode decode) {
  try {
    return {decode(), ""};
  } catch (const std::runtime_error& e) {
    return {std::nullopt, e.what()};
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const std::uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  if (size < 8 || std::memcmp(data, kSignature, 8) != 0) return 0;
  Bytes png(data, data + size);
  if (size % 2 == 0) repair(png);
  const int fd = memory_file();
  if (::ftruncate(fd, 0) != 0 ||
      ::pwrite(fd, png.data(), png.size(), 0) != static_cast<ssize_t>(png.size())) {
    std::abort();
  }
  const std::string path = "/proc/self/fd/" + std::to_string(fd);
  try {
    // As in the decode fuzzer: the fuzzer's memory limit is far below what
    // the budget admits, so pictures over 16 megapixels stay at their header.
    const pelorin::DecodedImage header = pelorin::decode_image_file(path);
    if (static_cast<long long>(header.width()) * header.height() > (16 << 20)) return 0;
  } catch (const std::runtime_error&) {
  }
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) std::abort();
  std::optional<pelorin::RgbaImage> fast;
  try {
    fast = pelorin::decode_png_fast_only(file, path);
  } catch (const std::runtime_error&) {
  }
  const Outcome libpng = outcome_of([&] { return pelorin::decode_png_with_libpng(file, path); });
  std::fclose(file);
  if (fast && !libpng.image) finding("the fast decoder claims what libpng refuses:", libpng.error);
  if (fast && !same_pixels(*fast, *libpng.image)) finding("the pixels differ", "");
  const Outcome program =
      outcome_of([&] { return pelorin::decode_image_file(path).to_rgba(); });
  if (program.error != libpng.error) finding("the program's error differs:", program.error);
  if (program.image && !same_pixels(*program.image, *libpng.image)) {
    finding("the program's pixels differ from libpng's", "");
  }
  return 0;
}
