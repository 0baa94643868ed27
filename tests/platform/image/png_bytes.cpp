#include "tests/platform/image/png_bytes.h"

#include <zlib.h>

#include <algorithm>
#include <stdexcept>

namespace pelorin::testing_support {
namespace {

void append_big_endian32(std::string& out, std::uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<char>(v >> shift));
}

}  // namespace

std::string png_chunk(std::string_view type, std::string_view data) {
  std::string chunk;
  append_big_endian32(chunk, static_cast<std::uint32_t>(data.size()));
  chunk.append(type);
  chunk.append(data);
  const auto* bytes = reinterpret_cast<const Bytef*>(chunk.data() + 4);
  append_big_endian32(chunk, static_cast<std::uint32_t>(
                                 crc32(0, bytes, static_cast<uInt>(4 + data.size()))));
  return chunk;
}

std::string png_ihdr(std::uint32_t width, std::uint32_t height, int bit_depth, int color_type,
                     int interlace) {
  std::string data;
  append_big_endian32(data, width);
  append_big_endian32(data, height);
  for (const int v : {bit_depth, color_type, 0, 0, interlace}) data.push_back(static_cast<char>(v));
  return png_chunk("IHDR", data);
}

std::string zlib_stream(std::string_view raw, int level, int window_bits, int strategy) {
  z_stream z{};
  if (deflateInit2(&z, level, Z_DEFLATED, window_bits, 8, strategy) != Z_OK) {
    throw std::runtime_error("deflateInit2 failed");
  }
  std::string out(deflateBound(&z, raw.size()), '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(raw.data()));
  z.avail_in = static_cast<uInt>(raw.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  const int rc = deflate(&z, Z_FINISH);
  out.resize(z.total_out);
  deflateEnd(&z);
  if (rc != Z_STREAM_END) throw std::runtime_error("deflate did not finish");
  return out;
}

std::string png_file(std::string_view ihdr, std::string_view stream,
                     const std::vector<std::size_t>& pieces) {
  std::string file = "\x89PNG\r\n\x1a\n";
  file.append(ihdr);
  if (pieces.empty()) {
    file += png_chunk("IDAT", stream);
  } else {
    std::size_t at = 0;
    for (std::size_t i = 0; at < stream.size(); ++i) {
      const std::size_t n = std::min(pieces[i % pieces.size()], stream.size() - at);
      file += png_chunk("IDAT", stream.substr(at, n));
      at += n;
    }
  }
  file += png_chunk("IEND", "");
  return file;
}

}  // namespace pelorin::testing_support
