// Writing PNG through libpng (see png_errors.h for how its errors come back).
#include <png.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <vector>

#include "platform/image/image_codecs.h"
#include "platform/image/png_errors.h"

namespace pelorin {
namespace {

void write_to_file(png_structp png, png_bytep data, png_size_t length) {
  auto* file = static_cast<std::FILE*>(png_get_io_ptr(png));
  if (std::fwrite(data, 1, length, file) != length) png_error(png, std::strerror(errno));
}

void flush_file(png_structp png) {
  if (std::fflush(static_cast<std::FILE*>(png_get_io_ptr(png))) != 0) {
    png_error(png, std::strerror(errno));
  }
}

bool guarded_write(png_structp png, png_infop info, png_bytepp rows, png_uint_32 width,
                   png_uint_32 height, int channels, png_uint_32 x_ppm, png_uint_32 y_ppm) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_set_IHDR(png, info, width, height, 8,
               channels == 4 ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_set_pHYs(png, info, x_ppm, y_ppm, PNG_RESOLUTION_METER);
  png_write_info(png, info);
  png_write_image(png, rows);
  png_write_end(png, info);
  return true;
}

png_uint_32 pixels_per_metre(double dpi) {
  const double v = std::round(dpi / 0.0254);
  if (!(v > 0)) return 0;
  return v >= PNG_UINT_31_MAX ? PNG_UINT_31_MAX : static_cast<png_uint_32>(v);
}

}  // namespace

void write_png(std::FILE* file, const std::string& name, const std::uint8_t* pixels, int width,
               int height, int channels, Dpi dpi) {
  PngErrorState state;
  state.message[0] = '\0';
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &state, png_on_error, png_on_warning);
  png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
  if (info == nullptr) {
    png_destroy_write_struct(&png, nullptr);
    throw std::runtime_error(name + ": cannot start the PNG encoder");
  }
  png_set_write_fn(png, file, write_to_file, flush_file);
  std::vector<png_bytep> rows(height);
  const std::size_t stride = static_cast<std::size_t>(width) * channels;
  for (int y = 0; y < height; ++y) rows[y] = const_cast<png_bytep>(pixels + stride * y);
  const bool ok = guarded_write(png, info, rows.data(), width, height, channels,
                                pixels_per_metre(dpi.x), pixels_per_metre(dpi.y));
  png_destroy_write_struct(&png, &info);
  if (!ok) throw std::runtime_error(name + ": cannot write PNG: " + state.message);
}

}  // namespace pelorin
