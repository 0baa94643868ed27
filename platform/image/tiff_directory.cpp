/*
 * Looks up one tag in the first directory of a TIFF byte source and returns its first value, for
 * classic and 64-bit files in either byte order. Each lookup starts afresh: the header step
 * settles byte order, offset width and directory position, and the directory walk and value
 * decoding rely on that state, so it must come first. Reads pass a bounds check before they reach
 * the source's callback. A malformed header, a truncated table or an absent tag gives an empty
 * result.
 */
#include "platform/image/tiff_directory.h"

#include <cstring>

namespace pelorin {
namespace {

class Reader {
 public:
  explicit Reader(const TiffByteSource& source) : source_(source) {}

  // Reads `length` bytes at `offset` when they lie wholly inside the source.
  bool bytes(std::uint64_t offset, void* out, std::size_t length) const {
    // Written as a subtraction because offset + length could wrap past 2^64 when the offset comes
    // from the file.
    if (offset > source_.size || length > source_.size - offset) return false;
    return source_.read(offset, out, length);
  }

  bool header() {
    std::uint8_t h[16];
    if (!bytes(0, h, 8)) return false;
    if (h[0] == 'I' && h[1] == 'I') {
      little_ = true;
    } else if (h[0] == 'M' && h[1] == 'M') {
      little_ = false;
    } else {
      return false;
    }
    const std::uint16_t magic = u16(h + 2);
    if (magic == 42) {
      big_ = false;
      first_ifd_ = u32(h + 4);
      return true;
    }
    // The 64-bit form has a 16-byte header, so it is read again in full; its offset size must be 8
    // and the field after that 0.
    if (magic != 43 || !bytes(0, h, 16) || u16(h + 4) != 8 || u16(h + 6) != 0) return false;
    big_ = true;
    first_ifd_ = u64(h + 8);
    return true;
  }

  std::optional<TiffTagValue> tag(std::uint16_t wanted) const {
    std::uint8_t buf[8];
    std::uint64_t count = 0;
    if (big_) {
      if (!bytes(first_ifd_, buf, 8)) return std::nullopt;
      count = u64(buf);
    } else {
      if (!bytes(first_ifd_, buf, 2)) return std::nullopt;
      count = u16(buf);
    }
    const std::uint64_t entry_size = big_ ? 20 : 12;
    const std::uint64_t entries = first_ifd_ + (big_ ? 8 : 2);
    // The whole table must lie inside the source; this also bounds the loop.
    if (entries > source_.size || count > (source_.size - entries) / entry_size) {
      return std::nullopt;
    }
    for (std::uint64_t i = 0; i < count; ++i) {
      std::uint8_t e[20];
      if (!bytes(entries + i * entry_size, e, entry_size)) return std::nullopt;
      if (u16(e) != wanted) continue;
      // The first match decides, even when its value turns out to be unusable.
      return value(e);
    }
    return std::nullopt;
  }

 private:
  std::optional<TiffTagValue> value(const std::uint8_t* e) const {
    const std::uint16_t type = u16(e + 2);
    const std::uint64_t count = big_ ? u64(e + 4) : u32(e + 4);
    if (count == 0) return std::nullopt;
    std::size_t size = 0;
    switch (type) {
      case 1: case 6: size = 1; break;             // BYTE, SBYTE
      case 3: case 8: size = 2; break;             // SHORT, SSHORT
      case 4: case 9: case 11: size = 4; break;    // LONG, SLONG, FLOAT
      case 5: case 10: case 12: case 16: case 17:  // RATIONAL, SRATIONAL, DOUBLE, LONG8, SLONG8
        size = 8;
        break;
      default: return std::nullopt;
    }
    // Only the first value is read; it is inline when the whole array fits
    // the entry's value field, else at the offset stored there.
    const std::size_t field = big_ ? 8 : 4;
    const std::uint8_t* field_bytes = e + (big_ ? 12 : 8);
    std::uint8_t v[8];
    // A classic field has 4 bytes: two SHORTs fit (4 / 2 = 2), a RATIONAL never does (4 / 8 = 0).
    // The 8-byte field of the 64-bit form holds one RATIONAL inline.
    const bool inline_value = count <= field / size;
    if (inline_value) {
      std::memcpy(v, field_bytes, size);
    } else {
      const std::uint64_t offset = big_ ? u64(field_bytes) : u32(field_bytes);
      if (!bytes(offset, v, size)) return std::nullopt;
    }
    switch (type) {
      case 1: return static_cast<double>(v[0]);
      case 6: return static_cast<double>(static_cast<std::int8_t>(v[0]));
      case 3: return static_cast<double>(u16(v));
      case 8: return static_cast<double>(static_cast<std::int16_t>(u16(v)));
      case 4: return static_cast<double>(u32(v));
      case 9: return static_cast<double>(static_cast<std::int32_t>(u32(v)));
      case 16: return static_cast<double>(u64(v));
      case 17: return static_cast<double>(static_cast<std::int64_t>(u64(v)));
      case 5: return TiffRational{u32(v), u32(v + 4)};
      case 10:
        // The casts read the 32 bits as signed: 0xFFFFFFFF becomes -1.
        return TiffRational{static_cast<std::int32_t>(u32(v)), static_cast<std::int32_t>(u32(v + 4))};
      case 11: {
        const std::uint32_t bits = u32(v);
        float f;
        std::memcpy(&f, &bits, 4);
        return static_cast<double>(f);
      }
      // Only type 12 arrives here; the first switch has already turned away unknown types.
      default: {
        const std::uint64_t bits = u64(v);
        double d;
        std::memcpy(&d, &bits, 8);
        return d;
      }
    }
  }

  std::uint16_t u16(const std::uint8_t* p) const {
    return little_ ? static_cast<std::uint16_t>(p[0] | p[1] << 8)
                   : static_cast<std::uint16_t>(p[1] | p[0] << 8);
  }
  // Built by shifts, so the host's byte order does not matter. Step 0 takes the lowest byte, which
  // is p[3] in a big-endian file.
  std::uint32_t u32(const std::uint8_t* p) const {
    std::uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v |= static_cast<std::uint32_t>(p[little_ ? i : 3 - i]) << (8 * i);
    return v;
  }
  std::uint64_t u64(const std::uint8_t* p) const {
    std::uint64_t v = 0;
    for (int i = 0; i < 8; ++i) v |= static_cast<std::uint64_t>(p[little_ ? i : 7 - i]) << (8 * i);
    return v;
  }

  // Borrowed, so the source must outlive the Reader.
  const TiffByteSource& source_;
  bool little_ = true;
  bool big_ = false;
  std::uint64_t first_ifd_ = 0;
};

}  // namespace

std::optional<TiffTagValue> read_first_directory_tag(const TiffByteSource& source,
                                                     std::uint16_t tag) {
  Reader reader(source);
  if (!reader.header()) return std::nullopt;
  return reader.tag(tag);
}

// The source keeps the pointer and not a copy, so `data` must stay valid for as long as the source
// is used.
TiffByteSource memory_tiff_source(const std::uint8_t* data, std::size_t size) {
  return {[data, size](std::uint64_t offset, void* out, std::size_t length) {
            if (offset > size || length > size - offset) return false;
            std::memcpy(out, data + offset, length);
            return true;
          },
          size};
}

}  // namespace pelorin
