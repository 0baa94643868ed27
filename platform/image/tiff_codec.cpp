// TIFF through libtiff.
//
// libtiff reports errors through a handler and a failing return value, never by
// a jump, so its calls need no guard: the handler keeps the first message and
// the caller throws with it.
//
// Pixels: the common layouts (grey, grey + alpha, RGB, RGBA, palette; 1 to 16
// bits; strips or tiles; any compression libtiff decodes) are read as stored
// through the scanline and tile interfaces. libtiff's RGBA interface
// premultiplies unassociated alpha, so it serves only the rest (YCbCr, CMYK,
// Lab, separate planes, ...), and what it premultiplied is divided back.
#include <sys/stat.h>
#include <tiffio.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstdarg>
#include <cstring>
#include <mutex>
#include <stdexcept>
#include <vector>

#include "platform/image/image_codecs.h"
#include "platform/image/pixel_budget.h"
#include "platform/image/premultiply.h"
#include "platform/image/tiff_directory.h"

namespace pelorin {
namespace {

// State that libtiff's callbacks share through their opaque handle. Its address is given to
// libtiff at open, so the struct must stay in place for as long as the TIFF handle is in use.
struct TiffInput {
  int fd = -1;
  std::uint64_t position = 0;
  std::uint64_t size = 0;
  char message[512] = {};
};

// Fills `buffer` from our own position and advances it by what was read. pread takes an explicit
// offset, so the descriptor's file offset, shared with the caller's FILE, is neither used nor
// moved. At end of file or on an error the count comes back short, which is how libtiff learns
// that data is missing.
tmsize_t read_proc(thandle_t handle, void* buffer, tmsize_t length) {
  auto* in = static_cast<TiffInput*>(handle);
  if (length <= 0) return 0;
  std::size_t done = 0;
  while (done < static_cast<std::size_t>(length)) {
    const ssize_t n = ::pread(in->fd, static_cast<char*>(buffer) + done,
                              static_cast<std::size_t>(length) - done,
                              static_cast<off_t>(in->position + done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<std::size_t>(n);
  }
  in->position += done;
  return static_cast<tmsize_t>(done);
}

tmsize_t write_proc(thandle_t, void*, tmsize_t) { return -1; }

// Only the number in TiffInput moves; SEEK_SET leaves `base` at 0. The unsigned addition wraps
// modulo 2^64, so position 100 with offset 2^64 - 10 gives 90. A position past the end is accepted
// here, and the next read then returns 0 bytes.
toff_t seek_proc(thandle_t handle, toff_t offset, int whence) {
  auto* in = static_cast<TiffInput*>(handle);
  std::uint64_t base = 0;
  if (whence == SEEK_CUR) base = in->position;
  if (whence == SEEK_END) base = in->size;
  // libtiff passes negative relative offsets as huge unsigned values.
  in->position = base + offset;
  return in->position;
}

// TIFFClose calls this, but the descriptor belongs to the caller's FILE, so it stays open.
int close_proc(thandle_t) { return 0; }
toff_t size_proc(thandle_t handle) { return static_cast<TiffInput*>(handle)->size; }
int map_proc(thandle_t, void**, toff_t*) { return 0; }
void unmap_proc(thandle_t, void*, toff_t) {}

// An empty `message` marks that nothing has been kept yet. Both snprintf calls cut overlong text
// instead of overrunning their buffers. Returning 1 tells libtiff that the message is dealt with,
// so the process-wide handler is not called as well.
int on_error(TIFF*, void* user_data, const char* module, const char* format, va_list args) {
  auto* in = static_cast<TiffInput*>(user_data);
  if (in->message[0] == '\0') {
    char text[400];
    std::vsnprintf(text, sizeof text, format, args);
    std::snprintf(in->message, sizeof in->message, "%s%s%s", module ? module : "",
                  module ? ": " : "", text);
  }
  return 1;
}

int on_warning(TIFF*, void*, const char*, const char*, va_list) { return 1; }

// libtiff still sends some messages to its process-wide handlers, which print
// to standard error; ours are per file, so those are silenced.
void silence_global_handlers() {
  static std::once_flag once;
  // Threads that open their first TIFF at the same time wait here until both handlers are
  // replaced.
  std::call_once(once, [] {
    TIFFSetErrorHandler(nullptr);
    TIFFSetWarningHandler(nullptr);
  });
}

class TiffReader {
 public:
  TiffReader(std::FILE* file, const std::string& name) : name_(name) {
    silence_global_handlers();
    input_.fd = ::fileno(file);
    struct stat st {};
    if (::fstat(input_.fd, &st) != 0) throw std::runtime_error(name_ + ": cannot read the file");
    input_.size = static_cast<std::uint64_t>(st.st_size);
    TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
    if (options == nullptr) throw std::runtime_error(name_ + ": cannot start the TIFF decoder");
    TIFFOpenOptionsSetErrorHandlerExtR(options, on_error, &input_);
    TIFFOpenOptionsSetWarningHandlerExtR(options, on_warning, &input_);
    // "m": no memory mapping, every read goes through read_proc.
    tif_ = TIFFClientOpenExt(name_.c_str(), "rm", &input_, read_proc, write_proc, seek_proc,
                             close_proc, size_proc, map_proc, unmap_proc, options);
    // Freed before the test so that the failure path releases the options too. When fail() throws
    // from here the destructor does not run, but a null `tif_` leaves nothing to close.
    TIFFOpenOptionsFree(options);
    if (tif_ == nullptr) fail();
  }
  TiffReader(const TiffReader&) = delete;
  TiffReader& operator=(const TiffReader&) = delete;
  ~TiffReader() {
    if (tif_ != nullptr) TIFFClose(tif_);
  }

  [[noreturn]] void fail(const char* what = nullptr) const {
    // libtiff's own first message wins over `what`; "unreadable" stands in when there is neither.
    const char* detail = input_.message[0] != '\0' ? input_.message : what ? what : "unreadable";
    throw std::runtime_error(name_ + ": broken TIFF file: " + detail);
  }

  // The size comes from libtiff, but the resolution tags are read by our own directory parser,
  // which returns a rational as its stored numerator and denominator instead of a rounded float. A
  // missing size throws; a missing resolution only leaves the fields empty.
  ImageHeader header() const {
    ImageHeader header;
    std::uint32_t w = 0, h = 0;
    if (!TIFFGetField(tif_, TIFFTAG_IMAGEWIDTH, &w) || !TIFFGetField(tif_, TIFFTAG_IMAGELENGTH, &h)) {
      fail("no image size");
    }
    header.width = w;
    header.height = h;
    // A short read counts as a failure. `input_.position` is not touched, so libtiff's place in
    // the file survives these reads.
    const TiffByteSource source{[this](std::uint64_t offset, void* out, std::size_t length) {
                                  return ::pread(input_.fd, out, length, static_cast<off_t>(offset)) ==
                                         static_cast<ssize_t>(length);
                                },
                                input_.size};
    TiffResolutionTags tags;
    tags.x_resolution = read_first_directory_tag(source, 282);
    tags.y_resolution = read_first_directory_tag(source, 283);
    header.dpi = dpi_entry(tags, read_first_directory_tag(source, 296));
    header.tiff_tags = tags;
    return header;
  }

  // The order matters: the layout decides whether a row or tile buffer is needed, and the budget
  // check must come before the image is allocated. The image may start uninitialized because each
  // of the three read paths writes every pixel or throws.
  RgbaImage decode() {
    const ImageHeader h = header();
    const Layout layout = read_layout();
    const std::uint64_t buffer = TIFFIsTiled(tif_) ? TIFFTileSize64(tif_) : TIFFScanlineSize64(tif_);
    check_pixel_budget(name_, h.width, h.height, layout.direct ? buffer : 0);
    RgbaImage image = RgbaImage::uninitialized(static_cast<int>(h.width), static_cast<int>(h.height));
    if (!layout.direct) {
      read_through_rgba_interface(image);
    } else if (TIFFIsTiled(tif_)) {
      read_tiles(image, layout, buffer);
    } else {
      read_scanlines(image, layout, buffer);
    }
    return image;
  }

 private:
  // How the samples of a directly readable file map to RGBA.
  struct Layout {
    // Stays false until read_layout() has accepted the whole layout; false sends decode() to the
    // RGBA interface.
    bool direct = false;
    std::uint16_t photometric = 0;
    int bits = 8;
    int samples = 1;
    int alpha = -1;  // sample index of the alpha channel, or -1
    bool associated = false;
    std::vector<std::uint8_t> palette;  // 3 bytes an entry
  };

  static std::optional<double> as_number(const std::optional<TiffTagValue>& v) {
    if (!v) return std::nullopt;
    // A zero denominator reads as 0, as a reader of the field gets it: no resolution.
    return tiff_number(*v).value_or(0.0);
  }

  static std::optional<Dpi> dpi_entry(const TiffResolutionTags& tags,
                                      const std::optional<TiffTagValue>& unit_tag) {
    const std::optional<double> x = as_number(tags.x_resolution);
    const std::optional<double> y = as_number(tags.y_resolution);
    if (!x || !y || *x == 0.0 || *y == 0.0) return std::nullopt;
    const std::optional<LengthUnit> unit = tiff_resolution_unit(as_number(unit_tag).value_or(2.0));
    if (!unit) return std::nullopt;
    return Dpi{dots_per_inch(*x, *unit), dots_per_inch(*y, *unit)};
  }

  // Decides whether the samples can be read as stored. An early return is no error: it leaves
  // `direct` false. The defaulted getters supply the standard's value for an absent tag, while an
  // absent photometric tag ends the direct route at once.
  Layout read_layout() const {
    Layout layout;
    std::uint16_t bits = 1, samples = 1, planar = PLANARCONFIG_CONTIG, format = SAMPLEFORMAT_UINT;
    std::uint16_t photometric = 0;
    TIFFGetFieldDefaulted(tif_, TIFFTAG_BITSPERSAMPLE, &bits);
    TIFFGetFieldDefaulted(tif_, TIFFTAG_SAMPLESPERPIXEL, &samples);
    TIFFGetFieldDefaulted(tif_, TIFFTAG_PLANARCONFIG, &planar);
    TIFFGetFieldDefaulted(tif_, TIFFTAG_SAMPLEFORMAT, &format);
    if (!TIFFGetField(tif_, TIFFTAG_PHOTOMETRIC, &photometric)) return layout;
    layout.photometric = photometric;
    layout.bits = bits;
    layout.samples = samples;
    const int colour_samples = photometric == PHOTOMETRIC_RGB ? 3 : 1;
    const bool known_photometric =
        photometric == PHOTOMETRIC_MINISBLACK || photometric == PHOTOMETRIC_MINISWHITE ||
        photometric == PHOTOMETRIC_RGB || photometric == PHOTOMETRIC_PALETTE;
    const bool known_bits = photometric == PHOTOMETRIC_RGB
                                ? (bits == 8 || bits == 16)
                                : photometric == PHOTOMETRIC_PALETTE
                                      ? (bits == 1 || bits == 2 || bits == 4 || bits == 8)
                                      : (bits == 1 || bits == 2 || bits == 4 || bits == 8 || bits == 16);
    // With a single sample, separate and contiguous planes are the same bytes, so the planar
    // setting counts only from two samples on.
    if (!known_photometric || !known_bits || format != SAMPLEFORMAT_UINT ||
        samples < colour_samples || (planar != PLANARCONFIG_CONTIG && samples > 1)) {
      return layout;
    }
    std::uint16_t extra_count = 0;
    std::uint16_t* extra_types = nullptr;
    // Only the first extra sample can become alpha. It follows the colour samples directly: index
    // 3 for RGB, 1 for grey and palette. Extra samples of another type leave `alpha` at -1, and
    // the pixels come out opaque.
    if (TIFFGetField(tif_, TIFFTAG_EXTRASAMPLES, &extra_count, &extra_types) && extra_count > 0 &&
        samples > colour_samples &&
        (extra_types[0] == EXTRASAMPLE_ASSOCALPHA || extra_types[0] == EXTRASAMPLE_UNASSALPHA)) {
      layout.alpha = colour_samples;
      layout.associated = extra_types[0] == EXTRASAMPLE_ASSOCALPHA;
    }
    if (photometric == PHOTOMETRIC_PALETTE) {
      std::uint16_t *r = nullptr, *g = nullptr, *b = nullptr;
      if (!TIFFGetField(tif_, TIFFTAG_COLORMAP, &r, &g, &b)) fail("palette image without a colour map");
      // At most 256, since palettes above 8 bits were turned away earlier. There is one entry for
      // every index a sample can yield, so the lookup in convert() stays inside the palette.
      const int entries = 1 << bits;
      // Some old writers store 8-bit values in the 16-bit colour map.
      bool eight_bit = true;
      for (int i = 0; i < entries; ++i) {
        if (r[i] > 255 || g[i] > 255 || b[i] > 255) eight_bit = false;
      }
      layout.palette.resize(static_cast<std::size_t>(entries) * 3);
      for (int i = 0; i < entries; ++i) {
        const std::uint16_t* maps[3] = {r, g, b};
        for (int c = 0; c < 3; ++c) {
          const unsigned v = maps[c][i];
          // Adding half the divisor rounds to nearest: 32768 becomes 128 and 65535 becomes 255.
          layout.palette[i * 3 + c] =
              static_cast<std::uint8_t>(eight_bit ? v : (v * 255 + 32767) / 65535);
        }
      }
    }
    layout.direct = true;
    return layout;
  }

  // Sample `s` of pixel `i` of a row, scaled to 8 bits (palette: the index).
  static unsigned sample(const std::uint8_t* row, const Layout& layout, std::size_t i, int s) {
    const std::size_t index = i * layout.samples + s;
    switch (layout.bits) {
      case 8: return row[index];
      case 16: {
        std::uint16_t v;
        std::memcpy(&v, row + index * 2, 2);
        return (v * 255u + 32767u) / 65535u;
      }
      default: {
        // Samples of 1, 2 or 4 bits are packed from the high bit down and never straddle a byte.
        // With 4 bits, index 3 starts at bit 12, which is byte 1 with a shift of 0, its low half.
        const std::size_t bit = index * layout.bits;
        const unsigned max = (1u << layout.bits) - 1;
        const unsigned v = (row[bit / 8] >> (8 - layout.bits - bit % 8)) & max;
        // A palette index must stay raw for the lookup. For grey, `max` is 1, 3 or 15, which all
        // divide 255, so the scaling is exact: a 4-bit 9 becomes 153.
        return layout.photometric == PHOTOMETRIC_PALETTE ? v : v * 255 / max;
      }
    }
  }

  // Turns `count` stored pixels into RGBA, for a scanline or one row of a tile. Two 8-bit RGB
  // layouts have short cuts; the rest goes sample by sample.
  static void convert(const std::uint8_t* src, const Layout& layout, int count, std::uint8_t* dst) {
    if (layout.bits == 8 && layout.photometric == PHOTOMETRIC_RGB && layout.samples == 4 &&
        layout.alpha == 3) {
      std::memcpy(dst, src, static_cast<std::size_t>(count) * 4);
    } else if (layout.bits == 8 && layout.photometric == PHOTOMETRIC_RGB && layout.alpha < 0) {
      // Stepping by `samples` skips extra samples that are not alpha. The early return loses
      // nothing, as there is no alpha to divide by.
      for (int i = 0; i < count; ++i, dst += 4, src += layout.samples) {
        dst[0] = src[0];
        dst[1] = src[1];
        dst[2] = src[2];
        dst[3] = 255;
      }
      return;
    } else {
      std::uint8_t* out = dst;
      for (int i = 0; i < count; ++i, out += 4) {
        if (layout.photometric == PHOTOMETRIC_RGB) {
          for (int c = 0; c < 3; ++c) out[c] = static_cast<std::uint8_t>(sample(src, layout, i, c));
        } else if (layout.photometric == PHOTOMETRIC_PALETTE) {
          const std::uint8_t* entry = &layout.palette[sample(src, layout, i, 0) * 3];
          std::memcpy(out, entry, 3);
        } else {
          unsigned v = sample(src, layout, i, 0);
          // Inverted after scaling to 8 bits, so one formula serves every depth: a 1-bit 0 becomes
          // 255, a 4-bit 9 becomes 153 and then 102.
          if (layout.photometric == PHOTOMETRIC_MINISWHITE) v = 255 - v;
          out[0] = out[1] = out[2] = static_cast<std::uint8_t>(v);
        }
        out[3] = layout.alpha >= 0 ? static_cast<std::uint8_t>(sample(src, layout, i, layout.alpha))
                                   : 255;
      }
    }
    if (layout.associated) unpremultiply_row(dst, count);
  }

  void read_scanlines(RgbaImage& image, const Layout& layout, std::uint64_t size) {
    std::vector<std::uint8_t> row(size);
    for (int y = 0; y < image.height(); ++y) {
      // Rows are asked for in increasing order because libtiff decodes compressed strips
      // sequentially.
      if (TIFFReadScanline(tif_, row.data(), static_cast<std::uint32_t>(y), 0) < 0) fail();
      convert(row.data(), layout, image.width(), image.row(y));
    }
  }

  void read_tiles(RgbaImage& image, const Layout& layout, std::uint64_t size) {
    std::uint32_t tw = 0, th = 0;
    TIFFGetField(tif_, TIFFTAG_TILEWIDTH, &tw);
    TIFFGetField(tif_, TIFFTAG_TILELENGTH, &th);
    if (tw == 0 || th == 0) fail("zero tile size");
    const std::uint64_t tile_row = TIFFTileRowSize64(tif_);
    // The loop below steps through the buffer by `tile_row` for up to `th` rows, so that extent is
    // compared with the buffer size first.
    if (tile_row == 0 || tile_row * th > size) fail("inconsistent tile size");
    std::vector<std::uint8_t> tile(size);
    const auto width = static_cast<std::uint32_t>(image.width());
    const auto height = static_cast<std::uint32_t>(image.height());
    for (std::uint32_t ty = 0; ty < height; ty += th) {
      for (std::uint32_t tx = 0; tx < width; tx += tw) {
        if (TIFFReadTile(tif_, tile.data(), tx, ty, 0, 0) < 0) fail();
        // Edge tiles are stored at full size and cut here: with width 1000 and 256-wide tiles, the
        // last one starts at 768 and gives 232 pixels. The condition on `r` cuts the bottom edge
        // likewise.
        const int count = static_cast<int>(std::min(tw, width - tx));
        for (std::uint32_t r = 0; r < th && ty + r < height; ++r) {
          convert(tile.data() + r * tile_row, layout, count,
                  image.pixel(static_cast<int>(tx), static_cast<int>(ty + r)));
        }
      }
    }
  }

  void read_through_rgba_interface(RgbaImage& image) {
    char message[1024] = {};
    if (!TIFFRGBAImageOK(tif_, message)) {
      throw std::runtime_error(name_ + ": unsupported TIFF layout: " + message);
    }
    TIFFRGBAImage rgba{};
    // The argument 1 makes libtiff stop at the first decoding error, so damaged data leads to
    // fail() below instead of a partly filled image.
    if (!TIFFRGBAImageBegin(&rgba, tif_, 1, message)) {
      throw std::runtime_error(name_ + ": unsupported TIFF layout: " + message);
    }
    // Rows as stored, top to bottom: the orientation tag is not applied.
    rgba.orientation = ORIENTATION_TOPLEFT;
    rgba.req_orientation = ORIENTATION_TOPLEFT;
    const bool has_alpha = rgba.alpha == EXTRASAMPLE_ASSOCALPHA || rgba.alpha == EXTRASAMPLE_UNASSALPHA;
    // The raster is one 32-bit word a pixel, R in the low byte: on a
    // little-endian machine exactly our byte order.
    auto* raster = reinterpret_cast<std::uint32_t*>(image.data());
    const int ok = TIFFRGBAImageGet(&rgba, raster, static_cast<std::uint32_t>(image.width()),
                                    static_cast<std::uint32_t>(image.height()));
    // Released before `ok` is tested, so the throwing path does not leak libtiff's state.
    TIFFRGBAImageEnd(&rgba);
    if (!ok) fail();
    if constexpr (std::endian::native == std::endian::big) {
      const std::size_t count = image.size_bytes() / 4;
      for (std::size_t i = 0; i < count; ++i) {
        // The word is copied out first because its own four bytes are overwritten in place.
        const std::uint32_t v = raster[i];
        std::uint8_t* p = image.data() + i * 4;
        p[0] = static_cast<std::uint8_t>(TIFFGetR(v));
        p[1] = static_cast<std::uint8_t>(TIFFGetG(v));
        p[2] = static_cast<std::uint8_t>(TIFFGetB(v));
        p[3] = static_cast<std::uint8_t>(TIFFGetA(v));
      }
    }
    // Both kinds of alpha arrive premultiplied, associated as stored and unassociated through
    // libtiff, so both are divided back.
    if (has_alpha) {
      for (int y = 0; y < image.height(); ++y) unpremultiply_row(image.row(y), image.width());
    }
  }

  std::string name_;
  TiffInput input_;
  TIFF* tif_ = nullptr;
};

}  // namespace

// The temporary reader lives until the return statement ends, then closes its TIFF handle; the
// caller's FILE stays open.
ImageHeader read_tiff_header(std::FILE* file, const std::string& name) {
  return TiffReader(file, name).header();
}

// The returned image owns its pixels and does not depend on the reader, which is gone by then.
RgbaImage decode_tiff(std::FILE* file, const std::string& name) {
  return TiffReader(file, name).decode();
}

}  // namespace pelorin
