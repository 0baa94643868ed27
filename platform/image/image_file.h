// Reading and writing PNG, JPEG and TIFF files.
//
// decode_image_file() opens a file, recognises its format by its content (never
// by its name) and reads its header: size and resolution metadata are there
// before any pixel is decoded. to_rgba() then decodes the pixels:
//   - 8-bit RGBA with straight alpha; grey, grey + alpha, palette, 16-bit
//     (rounded to 8 bits) and JPEG CMYK/YCCK are expanded;
//   - transparency that the file declares becomes alpha (PNG tRNS for palette
//     and colour key, TIFF unassociated alpha, TIFF associated alpha divided
//     back); a picture without alpha is opaque;
//   - samples are taken as stored: an orientation tag is not applied; of a
//     multi-page TIFF the first page is used;
//   - no colour management: ICC profiles and PNG gamma are not applied.
//
// Resolution, the two sources a caller consults:
//   - dpi(): dots per inch, horizontal then vertical, present only when the
//     file states a physical unit. PNG pHYs in metres: value x 0.0254. JPEG
//     JFIF density unit 1: as stored, unit 2 (per cm): x 2.54; unit 0 or no
//     JFIF density: the EXIF XResolution/YResolution when EXIF gives a
//     ResolutionUnit (2: as stored, 3: x 2.54), else none. TIFF
//     ResolutionUnit 2 or absent: XResolution/YResolution as stored, 3: x 2.54,
//     1: none; XResolution or YResolution missing or zero: none.
//   - tiff_tags(): only for a file decoded as TIFF, the entries 282
//     (XResolution) and 283 (YResolution) of the first directory exactly as
//     stored: a rational as its numerator and denominator (a zero denominator
//     included), any other numeric type as a number, an absent tag as none.
//
// Budget: before any pixel memory is allocated the header's size is checked;
// a picture whose RGBA bytes would overflow or exceed the memory available at
// that moment is refused with an error. Memory is touched only for the rows
// the file really holds, so a header that claims far more rows than its data
// fails as soon as the data runs out. Memory that runs out all the same (an
// address-space limit, say) gives "<path>: not enough memory to decode a W x
// H picture".
//
// Writing: encode_png_file() and encode_jpeg_file() write through
// replace_file() (platform/file/replace_file.h), so a failed save leaves an
// existing file untouched and never leaves a partial one. Only the resolution
// is set; every other encoder option is the library's default (JPEG quality
// 75, libpng's compression and filters). A PNG's image data is compressed in
// bands of about 1 MiB on every core and joined into its one zlib stream: the
// file has libpng's chunks and filtered rows, and its size is libpng's give or
// take a few dozen bytes a band (a picture of one band is libpng's file byte
// for byte). PNG gets a pHYs chunk in metres, each value round(dpi /
// 0.0254); JPEG a JFIF density in dots per inch, each value rounded. A value
// beyond what the format can hold is clamped to its range (negative or not a
// number: 0).
//
// Errors: every failure, including every error the codec libraries report, is
// a std::runtime_error whose text names the file and what is wrong; nothing
// calls exit() or leaves a partly filled image. A file that is not PNG, JPEG or
// TIFF gives "cannot identify image file '<path>'".
// Threads: distinct DecodedImage objects may be used on distinct threads; one
// object is not safe for concurrent to_rgba() calls. to_rgba() of a PNG may
// run a helper thread, and the PNG encoder starts and joins its own threads
// (platform/parallel), each within the call.
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <variant>

#include "platform/image/resolution.h"
#include "platform/image/rgb_image.h"
#include "platform/image/rgba_image.h"

namespace pelorin {

enum class ImageFormat { kPng, kJpeg, kTiff };

// "PNG", "JPEG" or "TIFF".
const char* format_name(ImageFormat format);

// An opened image file: its header now, its pixels on request. Holds the file
// open until destroyed, so to_rgba() reads the file that was opened even when
// the path is replaced meanwhile. Move-only.
class DecodedImage {
 public:
  DecodedImage(DecodedImage&& other) noexcept;
  DecodedImage& operator=(DecodedImage&& other) noexcept;
  DecodedImage(const DecodedImage&) = delete;
  DecodedImage& operator=(const DecodedImage&) = delete;
  ~DecodedImage();

  ImageFormat format() const { return format_; }
  int width() const { return width_; }
  int height() const { return height_; }
  const std::optional<Dpi>& dpi() const { return dpi_; }
  // Present exactly when format() is kTiff.
  const std::optional<TiffResolutionTags>& tiff_tags() const { return tiff_tags_; }

  // Decodes the pixels (each call decodes again).
  // Throws std::runtime_error for pixel data that cannot be decoded, a
  // picture too large for the memory available now, or memory running out
  // while decoding.
  RgbaImage to_rgba() const;

 private:
  friend DecodedImage decode_image_file(const std::filesystem::path& path);
  DecodedImage() = default;

  std::string name_;  // the path as given, for messages
  std::FILE* file_ = nullptr;
  ImageFormat format_ = ImageFormat::kPng;
  int width_ = 0;
  int height_ = 0;
  std::optional<Dpi> dpi_;
  std::optional<TiffResolutionTags> tiff_tags_;
};

// Opens `path` and reads its header.
// Throws std::runtime_error when it cannot be opened, is none of the three
// formats, has a broken header or claims a size beyond the budget.
DecodedImage decode_image_file(const std::filesystem::path& path);

// Writes `image` as an 8-bit RGBA (or RGB) PNG with `dpi` in its pHYs chunk.
// Throws std::runtime_error; the earlier file at `path`, if any, is then unchanged.
void encode_png_file(const std::filesystem::path& path, const RgbaImage& image, Dpi dpi);
void encode_png_file(const std::filesystem::path& path, const RgbImage& image, Dpi dpi);

// Makes rows [top, top + rows) of a picture as 8-bit RGBA into `out` (rows x
// width x 4 bytes). The PNG encoder calls it on several threads at once and
// asks for some rows twice; they must come out the same each time.
using RgbaRowMaker = std::function<void(int top, int rows, std::uint8_t* out)>;

// The file encode_png_file() writes of the width x height RGBA picture that
// `make_rows` makes, a band at a time: a picture made for the save alone needs
// no full-size copy. Throws as encode_png_file() does, and passes on what
// `make_rows` throws.
void encode_png_file(const std::filesystem::path& path, int width, int height,
                     const RgbaRowMaker& make_rows, Dpi dpi);

// Writes `image` as a baseline JPEG (quality 75) with `dpi` as JFIF density.
// Throws std::runtime_error; the earlier file at `path`, if any, is then unchanged.
void encode_jpeg_file(const std::filesystem::path& path, const RgbImage& image, Dpi dpi);

}  // namespace pelorin
