// JPEG through libjpeg(-turbo).
//
// libjpeg reports errors through error_exit, which must not return. Ours
// longjmps back into one of the small guarded_* functions below, which hold
// no object with a destructor; they return false and the C++ caller throws.
// No C++ frame is ever jumped over.
#include <csetjmp>
#include <cstdio>
// jpeglib.h needs size_t and FILE declared first.
#include <jerror.h>
#include <jpeglib.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <stdexcept>
#include <vector>

#include "platform/image/image_codecs.h"
#include "platform/image/pixel_budget.h"
#include "platform/image/tiff_directory.h"

namespace pelorin {
namespace {

struct JpegError {
  jpeg_error_mgr manager;  // first, so the library's pointer is ours
  std::jmp_buf jump;
  char message[JMSG_LENGTH_MAX];
};

void on_error_exit(j_common_ptr cinfo) {
  auto* error = reinterpret_cast<JpegError*>(cinfo->err);
  (*cinfo->err->format_message)(cinfo, error->message);
  std::longjmp(error->jump, 1);
}

// Warnings that mean the picture is incomplete or garbled are errors here: a
// truncated file must not come back as a grey-filled image. Harmless ones
// (extra bytes between markers, an unknown JFIF version) are ignored.
void on_message(j_common_ptr cinfo, int level) {
  if (level >= 0) return;
  switch (cinfo->err->msg_code) {
    case JWRN_JPEG_EOF:
    case JWRN_HIT_MARKER:
    case JWRN_HUFF_BAD_CODE:
    case JWRN_MUST_RESYNC:
    case JWRN_NOT_SEQUENTIAL:
    case JWRN_BOGUS_PROGRESSION:
      on_error_exit(cinfo);
      break;
    default:
      break;
  }
}

void install_error_manager(JpegError& error) {
  jpeg_std_error(&error.manager);
  error.manager.error_exit = on_error_exit;
  error.manager.emit_message = on_message;
  error.message[0] = '\0';
}

bool guarded_create(j_decompress_ptr cinfo, JpegError* error) {
  if (setjmp(error->jump)) return false;
  jpeg_create_decompress(cinfo);
  return true;
}

bool guarded_read_header(j_decompress_ptr cinfo, JpegError* error, std::FILE* file) {
  if (setjmp(error->jump)) return false;
  jpeg_stdio_src(cinfo, file);
  jpeg_save_markers(cinfo, JPEG_APP0 + 1, 0xffff);
  jpeg_read_header(cinfo, TRUE);
  return true;
}

bool guarded_start(j_decompress_ptr cinfo, JpegError* error, J_COLOR_SPACE out,
                   long max_memory) {
  if (setjmp(error->jump)) return false;
  cinfo->out_color_space = out;
  cinfo->mem->max_memory_to_use = max_memory;
  jpeg_start_decompress(cinfo);
  return true;
}

bool guarded_read_row(j_decompress_ptr cinfo, JpegError* error, JSAMPROW row) {
  if (setjmp(error->jump)) return false;
  return jpeg_read_scanlines(cinfo, &row, 1) == 1;
}

bool guarded_write(j_compress_ptr cinfo, JpegError* error, std::FILE* file,
                   const std::uint8_t* pixels, JDIMENSION width, JDIMENSION height,
                   UINT16 x_density, UINT16 y_density) {
  if (setjmp(error->jump)) return false;
  jpeg_create_compress(cinfo);
  jpeg_stdio_dest(cinfo, file);
  cinfo->image_width = width;
  cinfo->image_height = height;
  cinfo->input_components = 3;
  cinfo->in_color_space = JCS_RGB;
  jpeg_set_defaults(cinfo);
  cinfo->write_JFIF_header = TRUE;
  cinfo->density_unit = 1;
  cinfo->X_density = x_density;
  cinfo->Y_density = y_density;
  jpeg_start_compress(cinfo, TRUE);
  const std::size_t stride = static_cast<std::size_t>(width) * 3;
  while (cinfo->next_scanline < height) {
    JSAMPROW row = const_cast<JSAMPROW>(pixels + stride * cinfo->next_scanline);
    jpeg_write_scanlines(cinfo, &row, 1);
  }
  jpeg_finish_compress(cinfo);
  return true;
}

// Resolution from an EXIF block ("Exif\0\0" and a TIFF structure), used only
// where the JFIF header gives no physical density.
std::optional<Dpi> exif_dpi(const jpeg_saved_marker_ptr markers) {
  for (jpeg_saved_marker_ptr m = markers; m != nullptr; m = m->next) {
    if (m->marker != JPEG_APP0 + 1 || m->data_length < 6 ||
        std::memcmp(m->data, "Exif\0\0", 6) != 0) {
      continue;
    }
    const TiffByteSource source = memory_tiff_source(m->data + 6, m->data_length - 6);
    const std::optional<TiffTagValue> unit = read_first_directory_tag(source, 296);
    if (!unit || !std::holds_alternative<double>(*unit)) return std::nullopt;
    const std::optional<LengthUnit> length = tiff_resolution_unit(std::get<double>(*unit));
    if (!length) return std::nullopt;
    // A zero denominator states no resolution.
    auto number = [&](std::uint16_t tag) -> std::optional<double> {
      const std::optional<TiffTagValue> v = read_first_directory_tag(source, tag);
      return v ? tiff_number(*v) : std::nullopt;
    };
    const std::optional<double> x = number(282);
    const std::optional<double> y = number(283);
    if (!x || !y) return std::nullopt;
    return Dpi{dots_per_inch(*x, *length), dots_per_inch(*y, *length)};
  }
  return std::nullopt;
}

// Owns the decompressor; jpeg_destroy is safe on one never created.
struct Decompressor {
  jpeg_decompress_struct cinfo{};
  Decompressor() = default;
  Decompressor(const Decompressor&) = delete;
  Decompressor& operator=(const Decompressor&) = delete;
  ~Decompressor() { jpeg_destroy_decompress(&cinfo); }
};

class JpegReader {
 public:
  JpegReader(std::FILE* file, const std::string& name) : name_(name) {
    install_error_manager(error_);
    cinfo_.err = &error_.manager;
    check(guarded_create(&cinfo_, &error_));
    std::rewind(file);
    check(guarded_read_header(&cinfo_, &error_, file));
  }
  JpegReader(const JpegReader&) = delete;
  JpegReader& operator=(const JpegReader&) = delete;

  ImageHeader header() const {
    ImageHeader header;
    header.width = cinfo_.image_width;
    header.height = cinfo_.image_height;
    if (cinfo_.saw_JFIF_marker && cinfo_.density_unit == 1) {
      header.dpi = Dpi{static_cast<double>(cinfo_.X_density), static_cast<double>(cinfo_.Y_density)};
    } else if (cinfo_.saw_JFIF_marker && cinfo_.density_unit == 2) {
      header.dpi = Dpi{dots_per_inch(cinfo_.X_density, LengthUnit::kCentimetre),
                       dots_per_inch(cinfo_.Y_density, LengthUnit::kCentimetre)};
    } else {
      header.dpi = exif_dpi(cinfo_.marker_list);
    }
    return header;
  }

  RgbaImage decode() {
    const int width = static_cast<int>(cinfo_.image_width);
    const int height = static_cast<int>(cinfo_.image_height);
    const bool cmyk = cinfo_.jpeg_color_space == JCS_CMYK || cinfo_.jpeg_color_space == JCS_YCCK;
    check_pixel_budget(name_, width, height);
    // What libjpeg may hold besides our image (a progressive file keeps all
    // its coefficients): the memory left over, at most.
    const std::optional<std::size_t> available = available_memory_bytes();
    const std::size_t rgba = static_cast<std::size_t>(width) * height * 4;
    long max_memory = 0;  // 0: libjpeg's own default
    if (available) {
      max_memory = static_cast<long>(std::min<std::size_t>(
          std::max<std::size_t>(*available - rgba, std::size_t{64} << 20), 0x7fffffffffffL));
    }
    check(guarded_start(&cinfo_, &error_, cmyk ? JCS_CMYK : JCS_EXT_RGBA, max_memory));
    if (static_cast<int>(cinfo_.output_width) != width ||
        static_cast<int>(cinfo_.output_height) != height || cinfo_.output_components != 4) {
      throw std::runtime_error(name_ + ": JPEG layout not supported");
    }
    RgbaImage image = RgbaImage::uninitialized(width, height);
    // An Adobe marker means the CMYK samples are stored inverted, as
    // Photoshop (and most other writers) store them.
    const bool inverted = cinfo_.saw_Adobe_marker;
    for (int y = 0; y < height; ++y) {
      std::uint8_t* row = image.row(y);
      check(guarded_read_row(&cinfo_, &error_, row));
      if (cmyk) cmyk_to_rgba(row, width, inverted);
    }
    // The rows are all there; what may follow them (a missing end marker,
    // trailing bytes) does not matter, so the decoder is not finished.
    return image;
  }

 private:
  static void cmyk_to_rgba(std::uint8_t* p, int count, bool inverted) {
    for (int i = 0; i < count; ++i, p += 4) {
      unsigned ink[4];
      for (int c = 0; c < 4; ++c) ink[c] = inverted ? 255u - p[c] : p[c];
      const unsigned white = 255 - ink[3];
      for (int c = 0; c < 3; ++c) p[c] = static_cast<std::uint8_t>(((255 - ink[c]) * white + 127) / 255);
      p[3] = 255;
    }
  }

  void check(bool ok) const {
    if (!ok) throw std::runtime_error(name_ + ": broken JPEG file: " + error_.message);
  }

  std::string name_;
  JpegError error_;  // outlives the decompressor, which points at it
  Decompressor decompressor_;
  jpeg_decompress_struct& cinfo_ = decompressor_.cinfo;
};

UINT16 density(double dpi) {
  const double v = std::round(dpi);
  if (!(v > 0)) return 0;
  return v >= 65535 ? 65535 : static_cast<UINT16>(v);
}

}  // namespace

ImageHeader read_jpeg_header(std::FILE* file, const std::string& name) {
  return JpegReader(file, name).header();
}

RgbaImage decode_jpeg(std::FILE* file, const std::string& name) {
  return JpegReader(file, name).decode();
}

void write_jpeg(std::FILE* file, const std::string& name, const RgbImage& image, Dpi dpi) {
  JpegError error;
  install_error_manager(error);
  jpeg_compress_struct cinfo{};
  cinfo.err = &error.manager;
  const bool ok = guarded_write(&cinfo, &error, file, image.data(), image.width(), image.height(),
                                density(dpi.x), density(dpi.y));
  jpeg_destroy_compress(&cinfo);
  if (!ok) throw std::runtime_error(name + ": cannot write JPEG: " + error.message);
}

}  // namespace pelorin
