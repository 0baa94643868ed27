// Reading PNG: the fast decoder (png_fast_decode.h) for the common layouts,
// libpng for the rest and for every file the fast one declines (see
// png_errors.h for how libpng's errors come back).
#include <png.h>

#include <cstdint>
#include <cstdio>
#include <exception>
#include <limits>
#include <optional>
#include <stdexcept>
#include <utility>

#include "platform/image/image_codecs.h"
#include "platform/image/pixel_budget.h"
#include "platform/image/png_decode_paths.h"
#include "platform/image/png_errors.h"
#include "platform/image/png_fast_decode.h"

namespace pelorin {
namespace {

void read_from_file(png_structp png, png_bytep data, png_size_t length) {
  auto* file = static_cast<std::FILE*>(png_get_io_ptr(png));
  if (std::fread(data, 1, length, file) != length) {
    png_error(png, std::ferror(file) ? "read error" : "file is truncated");
  }
}

bool guarded_read_info(png_structp png, png_infop info) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_read_info(png, info);
  return true;
}

// Asks libpng for 8-bit RGBA whatever the file holds: palette, grey and
// low bit depths expanded, tRNS made alpha, 16 bits rounded to 8, opaque
// alpha added where the file has none.
bool guarded_request_rgba(png_structp png, png_infop info, int* passes) {
  if (setjmp(png_jmpbuf(png))) return false;
  const png_byte color_type = png_get_color_type(png, info);
  png_set_expand(png);
  if (png_get_valid(png, info, PNG_INFO_tRNS)) png_set_tRNS_to_alpha(png);
  png_set_scale_16(png);
  if (color_type == PNG_COLOR_TYPE_GRAY || color_type == PNG_COLOR_TYPE_GRAY_ALPHA) {
    png_set_gray_to_rgb(png);
  }
  png_set_add_alpha(png, 0xff, PNG_FILLER_AFTER);
  *passes = png_set_interlace_handling(png);
  png_read_update_info(png, info);
  return true;
}

// Row by row into the picture, pass after pass for an interlaced file, as
// png_read_image() does but without its table of row pointers: a header that
// claims billions of rows then costs only the rows that really arrive.
bool guarded_read_rows(png_structp png, std::uint8_t* pixels, std::size_t stride, int height,
                       int passes) {
  if (setjmp(png_jmpbuf(png))) return false;
  for (int pass = 0; pass < passes; ++pass) {
    std::uint8_t* row = pixels;
    for (int y = 0; y < height; ++y, row += stride) png_read_row(png, row, nullptr);
  }
  return true;
}

// Owns the libpng read structures.
struct PngReadHandles {
  png_structp png = nullptr;
  png_infop info = nullptr;
  PngReadHandles() = default;
  PngReadHandles(const PngReadHandles&) = delete;
  PngReadHandles& operator=(const PngReadHandles&) = delete;
  ~PngReadHandles() { png_destroy_read_struct(&png, info ? &info : nullptr, nullptr); }
};

class PngReader {
 public:
  PngReader(std::FILE* file, const std::string& name) : name_(name) {
    state_.message[0] = '\0';
    handles_.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &state_, png_on_error, png_on_warning);
    if (handles_.png != nullptr) handles_.info = png_create_info_struct(handles_.png);
    if (handles_.info == nullptr) throw std::runtime_error(name_ + ": cannot start the PNG decoder");
    png_ = handles_.png;
    info_ = handles_.info;
    // The size limit is the pixel budget's business, not libpng's fixed one.
    png_set_user_limits(png_, PNG_UINT_31_MAX, PNG_UINT_31_MAX);
    std::rewind(file);
    png_set_read_fn(png_, file, read_from_file);
    check(guarded_read_info(png_, info_));
  }
  PngReader(const PngReader&) = delete;
  PngReader& operator=(const PngReader&) = delete;

  void check(bool ok) const {
    if (!ok) throw std::runtime_error(name_ + ": broken PNG file: " + state_.message);
  }

  ImageHeader header() const {
    ImageHeader header;
    header.width = png_get_image_width(png_, info_);
    header.height = png_get_image_height(png_, info_);
    png_uint_32 x = 0, y = 0;
    int unit = PNG_RESOLUTION_UNKNOWN;
    if (png_get_pHYs(png_, info_, &x, &y, &unit) && unit == PNG_RESOLUTION_METER) {
      header.dpi = Dpi{dots_per_inch(x, LengthUnit::kMetre),
                       dots_per_inch(y, LengthUnit::kMetre)};
    }
    return header;
  }

  // The fast decoder's form of this picture, if it is one of its layouts.
  std::optional<PngFastLayout> fast_layout() const {
    if (png_get_bit_depth(png_, info_) != 8 ||
        png_get_interlace_type(png_, info_) != PNG_INTERLACE_NONE ||
        png_get_filter_type(png_, info_) != PNG_FILTER_TYPE_BASE ||
        png_get_valid(png_, info_, PNG_INFO_tRNS)) {
      return std::nullopt;
    }
    int channels = 0;
    switch (png_get_color_type(png_, info_)) {
      case PNG_COLOR_TYPE_GRAY: channels = 1; break;
      case PNG_COLOR_TYPE_GRAY_ALPHA: channels = 2; break;
      case PNG_COLOR_TYPE_RGB: channels = 3; break;
      case PNG_COLOR_TYPE_RGB_ALPHA: channels = 4; break;
      default: return std::nullopt;
    }
    const ImageHeader h = header();
    if (h.width > std::numeric_limits<int>::max() || h.height > std::numeric_limits<int>::max()) {
      return std::nullopt;
    }
    const PngFastLayout layout{static_cast<int>(h.width), static_cast<int>(h.height), channels};
    if (!png_fast_layout_supported(layout)) return std::nullopt;
    return layout;
  }

  // The fast decoder on this file, which libpng has read up to its first
  // IDAT chunk. True: `image` holds the picture. False: declined, `image`
  // holds pixels for libpng to overwrite. Throws only for the budget and for
  // the picture's own memory.
  bool decode_fast(const PngFastLayout& layout, std::FILE* file, RgbaImage& image) {
    check_pixel_budget(name_, layout.width, layout.height);
    image = RgbaImage::uninitialized(layout.width, layout.height);
    // libpng stops right after the first IDAT chunk's length and type.
    const long after_header = std::ftell(file);
    if (after_header < 8) return false;
    try {
      return decode_png_idat_fast(file, after_header - 8, layout, image);
    } catch (const std::exception&) {
      return false;  // no helper thread or buffer: libpng then decides
    }
  }

  // libpng, into `image` when it already holds the pixels (of a declined
  // fast decode), else into a picture of its own.
  RgbaImage decode(RgbaImage image) {
    const ImageHeader h = header();
    if (image.empty()) check_pixel_budget(name_, h.width, h.height);
    const int width = static_cast<int>(h.width);
    const int height = static_cast<int>(h.height);
    int passes = 1;
    check(guarded_request_rgba(png_, info_, &passes));
    if (png_get_rowbytes(png_, info_) != static_cast<std::size_t>(width) * 4) {
      throw std::runtime_error(name_ + ": PNG layout not supported");
    }
    if (image.empty()) image = RgbaImage::uninitialized(width, height);
    check(guarded_read_rows(png_, image.data(), image.stride(), height, passes));
    return image;
  }

 private:
  std::string name_;
  PngErrorState state_;
  PngReadHandles handles_;
  png_structp png_ = nullptr;
  png_infop info_ = nullptr;
};

}  // namespace

ImageHeader read_png_header(std::FILE* file, const std::string& name) {
  return PngReader(file, name).header();
}

RgbaImage decode_png(std::FILE* file, const std::string& name) {
  RgbaImage image;
  {
    PngReader reader(file, name);
    const std::optional<PngFastLayout> layout = reader.fast_layout();
    if (!layout) return reader.decode(RgbaImage());
    if (reader.decode_fast(*layout, file, image)) return image;
  }
  // Whatever the fast decoder declines, libpng decodes from the start: its
  // verdict and its message are the ones that count.
  return PngReader(file, name).decode(std::move(image));
}

RgbaImage decode_png_with_libpng(std::FILE* file, const std::string& name) {
  return PngReader(file, name).decode(RgbaImage());
}

std::optional<RgbaImage> decode_png_fast_only(std::FILE* file, const std::string& name) {
  PngReader reader(file, name);
  const std::optional<PngFastLayout> layout = reader.fast_layout();
  RgbaImage image;
  if (!layout || !reader.decode_fast(*layout, file, image)) return std::nullopt;
  return image;
}

}  // namespace pelorin
