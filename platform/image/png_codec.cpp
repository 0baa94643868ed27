// PNG through libpng.
//
// libpng reports errors by longjmp. Every libpng call that can fail runs inside
// one of the small guarded_* functions below, which hold no object with a
// destructor: the longjmp lands in the guarded function's own setjmp, which
// returns false, and the C++ caller throws. No C++ frame is ever jumped over.
#include <png.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <vector>

#include "platform/image/image_codecs.h"
#include "platform/image/pixel_budget.h"

namespace pelorin {
namespace {

// libpng holds a pointer to this for as long as its struct lives, so it must outlive that struct.
// on_error() fills it before jumping, and the C++ caller reads it once the guarded function has
// returned false.
struct PngErrorState {
  char message[256];
};

void on_error(png_structp png, png_const_charp message) {
  auto* state = static_cast<PngErrorState*>(png_get_error_ptr(png));
  // The text is copied before the jump because it may sit in a stack frame that the jump discards.
  // Longer messages are cut to 255 characters.
  std::snprintf(state->message, sizeof state->message, "%s", message);
  png_longjmp(png, 1);
}

// Warnings are dropped, so a file that libpng merely warns about still decodes.
void on_warning(png_structp, png_const_charp) {}

void read_from_file(png_structp png, png_bytep data, png_size_t length) {
  auto* file = static_cast<std::FILE*>(png_get_io_ptr(png));
  // A short read has to end in png_error(), which does not return: libpng would otherwise go on
  // with a partly filled buffer. ferror() tells a failing device from a file that simply ends.
  if (std::fread(data, 1, length, file) != length) {
    png_error(png, std::ferror(file) ? "read error" : "file is truncated");
  }
}

void write_to_file(png_structp png, png_bytep data, png_size_t length) {
  auto* file = static_cast<std::FILE*>(png_get_io_ptr(png));
  if (std::fwrite(data, 1, length, file) != length) png_error(png, std::strerror(errno));
}

void flush_file(png_structp png) {
  if (std::fflush(static_cast<std::FILE*>(png_get_io_ptr(png))) != 0) {
    png_error(png, std::strerror(errno));
  }
}

bool guarded_read_info(png_structp png, png_infop info) {
  // Each guarded function arms the jump buffer anew, since the frame that armed it before has
  // returned and must not be jumped into.
  if (setjmp(png_jmpbuf(png))) return false;
  png_read_info(png, info);
  return true;
}

// Asks libpng for 8-bit RGBA whatever the file holds: palette, grey and
// low bit depths expanded, tRNS made alpha, 16 bits rounded to 8, opaque
// alpha added where the file has none.
bool guarded_request_rgba(png_structp png, png_infop info) {
  if (setjmp(png_jmpbuf(png))) return false;
  const png_byte color_type = png_get_color_type(png, info);
  png_set_expand(png);
  if (png_get_valid(png, info, PNG_INFO_tRNS)) png_set_tRNS_to_alpha(png);
  png_set_scale_16(png);
  if (color_type == PNG_COLOR_TYPE_GRAY || color_type == PNG_COLOR_TYPE_GRAY_ALPHA) {
    png_set_gray_to_rgb(png);
  }
  png_set_add_alpha(png, 0xff, PNG_FILLER_AFTER);
  png_set_interlace_handling(png);
  // Fixes the transformations requested above and recomputes the row size, so the requests must
  // come first. decode() then checks that size.
  png_read_update_info(png, info);
  return true;
}

// `rows` needs one pointer per image row, each to a full output row. An interlaced file is read in
// several passes over the same rows, so they must all stay in place until the end.
bool guarded_read_image(png_structp png, png_bytepp rows) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_read_image(png, rows);
  return true;
}

bool guarded_write(png_structp png, png_infop info, png_bytepp rows, png_uint_32 width,
                   png_uint_32 height, int channels, png_uint_32 x_ppm, png_uint_32 y_ppm) {
  if (setjmp(png_jmpbuf(png))) return false;
  // The header fields and density must be set before png_write_info() writes them, and the pixels
  // follow. A `channels` value other than 4 is written as RGB.
  png_set_IHDR(png, info, width, height, 8,
               channels == 4 ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_set_pHYs(png, info, x_ppm, y_ppm, PNG_RESOLUTION_METER);
  png_write_info(png, info);
  png_write_image(png, rows);
  png_write_end(png, info);
  return true;
}

// Owns the libpng read structures.
struct PngReadHandles {
  png_structp png = nullptr;
  png_infop info = nullptr;
  PngReadHandles() = default;
  PngReadHandles(const PngReadHandles&) = delete;
  PngReadHandles& operator=(const PngReadHandles&) = delete;
  // Also runs when the PngReader constructor throws, because this member is complete by then.
  // Either pointer may still be null at that point.
  ~PngReadHandles() { png_destroy_read_struct(&png, info ? &info : nullptr, nullptr); }
};

// The constructor reads up to the image data, header() answers from what was read, and decode()
// carries on from there. Decoding consumes the stream, so one reader can decode once.
class PngReader {
 public:
  PngReader(std::FILE* file, const std::string& name) : name_(name) {
    state_.message[0] = '\0';
    handles_.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &state_, on_error, on_warning);
    if (handles_.png != nullptr) handles_.info = png_create_info_struct(handles_.png);
    // One test covers both failures, since `info` stays null when `png` could not be created.
    if (handles_.info == nullptr) throw std::runtime_error(name_ + ": cannot start the PNG decoder");
    png_ = handles_.png;
    info_ = handles_.info;
    // The size limit is the pixel budget's business, not libpng's fixed one.
    png_set_user_limits(png_, PNG_UINT_31_MAX, PNG_UINT_31_MAX);
    // The signature must be the first thing libpng reads, wherever the caller left the file
    // position.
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
    // With an unknown unit, pHYs gives just the pixel aspect ratio, so no dpi is set.
    if (png_get_pHYs(png_, info_, &x, &y, &unit) && unit == PNG_RESOLUTION_METER) {
      header.dpi = Dpi{x * 0.0254, y * 0.0254};
    }
    return header;
  }

  RgbaImage decode() {
    const ImageHeader h = header();
    // Comes before the casts to int, which it makes lossless, and before the image is allocated.
    check_pixel_budget(name_, h.width, h.height);
    const int width = static_cast<int>(h.width);
    const int height = static_cast<int>(h.height);
    check(guarded_request_rgba(png_, info_));
    // libpng writes this many bytes into each row, so a larger figure would run past the four
    // bytes per pixel provided.
    if (png_get_rowbytes(png_, info_) != static_cast<std::size_t>(width) * 4) {
      throw std::runtime_error(name_ + ": PNG layout not supported");
    }
    RgbaImage image = RgbaImage::uninitialized(width, height);
    std::vector<png_bytep> rows(height);
    for (int y = 0; y < height; ++y) rows[y] = image.row(y);
    check(guarded_read_image(png_, rows.data()));
    return image;
  }

 private:
  std::string name_;
  // Declared before `handles_` and so destroyed after it, because libpng keeps its address. For
  // the same reason the reader cannot be copied.
  PngErrorState state_;
  PngReadHandles handles_;
  png_structp png_ = nullptr;
  png_infop info_ = nullptr;
};

png_uint_32 pixels_per_metre(double dpi) {
  const double v = std::round(dpi / 0.0254);
  // Written this way round so that NaN gives 0 too, as zero and negative values do. 300 dpi is
  // 11811.02, stored as 11811, which header() turns back into 299.9994.
  if (!(v > 0)) return 0;
  return v >= PNG_UINT_31_MAX ? PNG_UINT_31_MAX : static_cast<png_uint_32>(v);
}

}  // namespace

ImageHeader read_png_header(std::FILE* file, const std::string& name) {
  return PngReader(file, name).header();
}

RgbaImage decode_png(std::FILE* file, const std::string& name) {
  return PngReader(file, name).decode();
}

void write_png(std::FILE* file, const std::string& name, const std::uint8_t* pixels, int width,
               int height, int channels, Dpi dpi) {
  PngErrorState state;
  state.message[0] = '\0';
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &state, on_error, on_warning);
  png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
  if (info == nullptr) {
    // Accepts a null `png`, so this serves whichever of the two creations failed.
    png_destroy_write_struct(&png, nullptr);
    throw std::runtime_error(name + ": cannot start the PNG encoder");
  }
  png_set_write_fn(png, file, write_to_file, flush_file);
  // Lives in this frame and not in guarded_write(), where a longjmp would skip its destructor.
  std::vector<png_bytep> rows(height);
  const std::size_t stride = static_cast<std::size_t>(width) * channels;
  for (int y = 0; y < height; ++y) rows[y] = const_cast<png_bytep>(pixels + stride * y);
  const bool ok = guarded_write(png, info, rows.data(), width, height, channels,
                                pixels_per_metre(dpi.x), pixels_per_metre(dpi.y));
  // Released before the throw, so both outcomes free the structs. The message is in our own
  // `state` and remains readable.
  png_destroy_write_struct(&png, &info);
  if (!ok) throw std::runtime_error(name + ": cannot write PNG: " + state.message);
}

}  // namespace pelorin
