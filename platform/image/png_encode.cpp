// Writing PNG. The file is the one libpng writes with its default settings,
// chunk for chunk and row filter for row filter; only its image data is
// compressed in bands on every core (parallel_deflate.h) instead of in one
// pass on one, which turns a minute and a half for a world map into seconds.
// A picture of one band is libpng's file byte for byte.
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <new>
#include <stdexcept>
#include <vector>

#include "platform/image/image_codecs.h"
#include "platform/image/parallel_deflate.h"
#include "platform/image/png_filter.h"

namespace pelorin {
namespace {

// What libpng refuses to write (PNG_USER_WIDTH_MAX, PNG_USER_HEIGHT_MAX).
constexpr int kMostPixelsAcross = 1000000;
constexpr std::uint32_t kMostPng = 0x7fffffff;  // PNG_UINT_31_MAX
// Bands of about this many filtered bytes keep every core busy to the end of
// a world map, also on a machine busy with other work, while what a band
// costs on its own (a sync flush of a few bytes, its dictionary, the rows
// made again for it) stays small. Bands of 2 and 4 MiB were slower.
constexpr std::size_t kBandBytes = std::size_t{1} << 20;
// libpng's IDAT chunk length.
constexpr std::size_t kIdatBytes = 8192;

std::uint32_t pixels_per_metre(double dpi) {
  const double v = std::round(dots_per_unit(dpi, LengthUnit::kMetre));
  if (!(v > 0)) return 0;
  return v >= kMostPng ? kMostPng : static_cast<std::uint32_t>(v);
}

void put_u32(std::uint8_t* p, std::uint32_t v) {
  p[0] = static_cast<std::uint8_t>(v >> 24);
  p[1] = static_cast<std::uint8_t>(v >> 16);
  p[2] = static_cast<std::uint8_t>(v >> 8);
  p[3] = static_cast<std::uint8_t>(v);
}

class ChunkWriter {
 public:
  ChunkWriter(std::FILE* file, const std::string& name) : file_(file), name_(name) {}

  void bytes(const void* data, std::size_t size) {
    if (size > 0 && std::fwrite(data, 1, size, file_) != size) {
      throw std::runtime_error(name_ + ": cannot write PNG: " + std::strerror(errno));
    }
  }

  void chunk(const char* type, const std::uint8_t* data, std::size_t size) {
    std::uint8_t head[8];
    put_u32(head, static_cast<std::uint32_t>(size));
    std::memcpy(head + 4, type, 4);
    uLong crc = crc32_z(0, head + 4, 4);
    if (size > 0) crc = crc32_z(crc, data, size);  // a null `data` would restart the CRC
    std::uint8_t tail[4];
    put_u32(tail, static_cast<std::uint32_t>(crc));
    bytes(head, sizeof head);
    bytes(data, size);
    bytes(tail, sizeof tail);
  }

 private:
  std::FILE* file_;
  const std::string& name_;
};

// The zlib stream cut into IDAT chunks as libpng cuts it.
class IdatWriter {
 public:
  explicit IdatWriter(ChunkWriter& chunks) : chunks_(chunks) { buffer_.reserve(kIdatBytes); }

  void add(const std::uint8_t* data, std::size_t size) {
    while (size > 0) {
      const std::size_t n = std::min(size, kIdatBytes - buffer_.size());
      buffer_.insert(buffer_.end(), data, data + n);
      data += n;
      size -= n;
      if (buffer_.size() == kIdatBytes) finish();
    }
  }

  void finish() {
    if (!buffer_.empty()) chunks_.chunk("IDAT", buffer_.data(), buffer_.size());
    buffer_.clear();
  }

 private:
  ChunkWriter& chunks_;
  std::vector<std::uint8_t> buffer_;
};

struct Layout {
  int width = 0;
  int height = 0;
  int channels = 0;
  std::size_t row_bytes = 0;
  int band_rows = 0;
  unsigned filters = 0;
};

// libpng's zlib settings for the image data: level 6 (the default), Z_FILTERED
// for filtered rows, and for a picture of at most 16 KiB the smaller window
// libpng picks, stated in the header as small as libpng states it.
DeflateSettings libpng_settings(const Layout& layout) {
  DeflateSettings settings;
  settings.level = Z_DEFAULT_COMPRESSION;
  settings.strategy = layout.filters == 1u << kPngFilterNone ? Z_DEFAULT_STRATEGY : Z_FILTERED;
  settings.mem_level = 8;
  const std::uint64_t size =
      layout.row_bytes < 32768 && layout.height < 32768
          ? (layout.row_bytes + 1) * static_cast<std::uint64_t>(layout.height)
          : 0xffffffffu;
  int bits = 15;
  int stated = 15;
  if (size <= 16384) {
    // zlib needs 262 bytes of lookahead beyond the data in its window.
    while (size + 262 <= std::uint64_t{1} << (bits - 1)) --bits;
    stated = bits;
    if (size <= std::uint64_t{1} << (stated - 1)) {
      do --stated;
      while (stated > 8 && size <= std::uint64_t{1} << (stated - 1));
    }
  }
  settings.window_bits = bits;
  settings.stated_window_bits = stated;
  return settings;
}

// Band `index` filtered, and before it the filtered rows that its first
// matches may reach back into, made again from the unfiltered rows.
void make_band(const PngRows& rows, const Layout& layout, std::size_t index, DeflatePiece& piece) {
  const std::size_t filtered_bytes = layout.row_bytes + 1;
  const int top = static_cast<int>(index) * layout.band_rows;
  const int count = std::min(layout.band_rows, layout.height - top);
  const int look_back = std::min(
      top, static_cast<int>((kDeflateWindowBytes + filtered_bytes - 1) / filtered_bytes));
  const int first = top - look_back;
  const int first_read = first > 0 ? first - 1 : 0;  // the row above the first one filtered
  std::vector<std::uint8_t> scratch;
  const std::uint8_t* raw = rows(first_read, top + count - first_read, scratch);
  const std::vector<std::uint8_t> zero_row(first == 0 ? layout.row_bytes : 0, 0);

  piece.preceding.resize(static_cast<std::size_t>(look_back) * filtered_bytes);
  piece.data.resize(static_cast<std::size_t>(count) * filtered_bytes);
  for (int y = first; y < top + count; ++y) {
    const std::uint8_t* row = raw + static_cast<std::size_t>(y - first_read) * layout.row_bytes;
    const std::uint8_t* above = y == 0 ? zero_row.data() : row - layout.row_bytes;
    std::uint8_t* out = y < top ? piece.preceding.data() + (y - first) * filtered_bytes
                                : piece.data.data() + (y - top) * filtered_bytes;
    filter_png_row(row, above, layout.row_bytes, layout.channels, layout.filters, out);
  }
}

void write_file(std::FILE* file, const std::string& name, const Layout& layout,
                const PngRows& rows, Dpi dpi) {
  ChunkWriter chunks(file, name);
  static const std::uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  chunks.bytes(kSignature, sizeof kSignature);

  std::uint8_t ihdr[13] = {};
  put_u32(ihdr, static_cast<std::uint32_t>(layout.width));
  put_u32(ihdr + 4, static_cast<std::uint32_t>(layout.height));
  ihdr[8] = 8;                              // bits per sample
  ihdr[9] = layout.channels == 4 ? 6 : 2;   // RGBA or RGB; compression, filter and interlace 0
  chunks.chunk("IHDR", ihdr, sizeof ihdr);

  std::uint8_t phys[9] = {};
  put_u32(phys, pixels_per_metre(dpi.x));
  put_u32(phys + 4, pixels_per_metre(dpi.y));
  phys[8] = 1;  // per metre
  chunks.chunk("pHYs", phys, sizeof phys);

  IdatWriter idat(chunks);
  const std::size_t bands =
      (static_cast<std::size_t>(layout.height) + layout.band_rows - 1) / layout.band_rows;
  deflate_in_pieces(
      bands,
      [&](std::size_t index, DeflatePiece& piece) { make_band(rows, layout, index, piece); },
      [&](const std::uint8_t* data, std::size_t size) { idat.add(data, size); },
      libpng_settings(layout), name + ": cannot write PNG: ");
  idat.finish();
  chunks.chunk("IEND", nullptr, 0);
}

}  // namespace

void write_png(std::FILE* file, const std::string& name, int width, int height, int channels,
               const PngRows& rows, Dpi dpi, int band_rows) {
  if (width <= 0 || height <= 0 || width > kMostPixelsAcross || height > kMostPixelsAcross) {
    throw std::runtime_error(name + ": cannot write PNG: Invalid IHDR data");
  }
  Layout layout;
  layout.width = width;
  layout.height = height;
  layout.channels = channels;
  layout.row_bytes = static_cast<std::size_t>(width) * channels;
  layout.band_rows = band_rows > 0 ? band_rows
                                   : static_cast<int>(std::max<std::size_t>(
                                         1, kBandBytes / (layout.row_bytes + 1)));
  layout.filters = png_filters_for(width, height);
  try {
    write_file(file, name, layout, rows, dpi);
  } catch (const std::bad_alloc&) {
    throw std::runtime_error(name + ": cannot write PNG: Out of memory");
  }
}

}  // namespace pelorin
