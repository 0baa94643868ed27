// A reader of single entries of a TIFF structure's first directory (IFD 0),
// exactly as stored, for what a general TIFF library rounds away: libtiff
// turns the rational 600/0 into 0.0, and an EXIF block inside a JPEG is a TIFF
// structure that libjpeg does not parse.
//
// Both layouts are read: classic TIFF (magic 42, 32-bit offsets) and BigTIFF
// (magic 43, 64-bit offsets), either byte order. Every offset and length is
// checked against the source's size before it is read, so a hostile file can
// at most make an entry unreadable.
// Threads: pure functions of their source. Throws nothing of its own; only
// what `read` throws.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>

#include "platform/image/image_file.h"

namespace pelorin {

// The bytes of a TIFF structure: `read` fills `length` bytes at `offset` and
// returns false when it cannot; `size` is the structure's length in bytes.
struct TiffByteSource {
  std::function<bool(std::uint64_t offset, void* out, std::size_t length)> read;
  std::uint64_t size = 0;
};

// The first value of entry `tag` in the first directory: a RATIONAL or
// SRATIONAL as its pair, BYTE, SHORT, LONG, LONG8 (and their signed kinds),
// FLOAT and DOUBLE as a number. None for an absent entry, an entry with no
// value, a type that holds no number (ASCII, UNDEFINED, ...), or a structure
// too broken to read.
std::optional<TiffTagValue> read_first_directory_tag(const TiffByteSource& source,
                                                     std::uint16_t tag);

// A TIFF structure held in memory (an EXIF block).
TiffByteSource memory_tiff_source(const std::uint8_t* data, std::size_t size);

}  // namespace pelorin
