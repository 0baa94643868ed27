// Reading PNG through libpng (see png_errors.h for how its errors come back).
#include <png.h>

#include <cstdint>
#include <cstdio>
#include <stdexcept>

#include "platform/image/image_codecs.h"
#include "platform/image/png_errors.h"
#include "platform/image/pixel_budget.h"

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
      header.dpi = Dpi{x * 0.0254, y * 0.0254};
    }
    return header;
  }

  RgbaImage decode() {
    const ImageHeader h = header();
    check_pixel_budget(name_, h.width, h.height);
    const int width = static_cast<int>(h.width);
    const int height = static_cast<int>(h.height);
    int passes = 1;
    check(guarded_request_rgba(png_, info_, &passes));
    if (png_get_rowbytes(png_, info_) != static_cast<std::size_t>(width) * 4) {
      throw std::runtime_error(name_ + ": PNG layout not supported");
    }
    RgbaImage image = RgbaImage::uninitialized(width, height);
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
  return PngReader(file, name).decode();
}

}  // namespace pelorin
