// PNG files put together byte by byte, for tests that need exactly the
// stream, the chunk layout or the damage they describe.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace pelorin::testing_support {

// One chunk: length, type, data and a correct CRC.
std::string png_chunk(std::string_view type, std::string_view data);

// An IHDR chunk (compression and filter method 0).
std::string png_ihdr(std::uint32_t width, std::uint32_t height, int bit_depth, int color_type,
                     int interlace = 0);

// `raw` as a zlib stream made with deflateInit2's level, window bits and
// strategy.
std::string zlib_stream(std::string_view raw, int level = 6, int window_bits = 15,
                        int strategy = 0);

// Signature, `ihdr`, the stream cut into IDAT chunks of the sizes in
// `pieces` (used in turn, at least one not 0; empty: one chunk), then IEND.
std::string png_file(std::string_view ihdr, std::string_view stream,
                     const std::vector<std::size_t>& pieces = {});

}  // namespace pelorin::testing_support
