// The codec entry points behind image_file.h, one implementation file per
// format. Each reads from the start of `file`; `name` is the path for messages.
// Errors: std::runtime_error naming the file (see image_file.h).
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "platform/image/image_file.h"

namespace pelorin {

struct ImageHeader {
  // As the file states them; decode_image_file() checks them.
  std::int64_t width = 0;
  std::int64_t height = 0;
  std::optional<Dpi> dpi;
  std::optional<TiffResolutionTags> tiff_tags;
};

ImageHeader read_png_header(std::FILE* file, const std::string& name);
RgbaImage decode_png(std::FILE* file, const std::string& name);

// Rows [top, top + count) of the picture write_png() writes, one after another,
// width * channels bytes each: a pointer into the caller's picture, or into
// `scratch` when the rows are made on request. Called on several threads at
// once, for rows that may overlap those of another call.
using PngRows =
    std::function<const std::uint8_t*(int top, int count, std::vector<std::uint8_t>& scratch)>;
// An 8-bit RGB (channels 3) or RGBA (4) PNG with `dpi` in its pHYs chunk;
// the rows are compressed in bands of `band_rows` (0: about 1 MiB each).
void write_png(std::FILE* file, const std::string& name, int width, int height, int channels,
               const PngRows& rows, Dpi dpi, int band_rows = 0);


ImageHeader read_jpeg_header(std::FILE* file, const std::string& name);
RgbaImage decode_jpeg(std::FILE* file, const std::string& name);
void write_jpeg(std::FILE* file, const std::string& name, const RgbImage& image, Dpi dpi);

ImageHeader read_tiff_header(std::FILE* file, const std::string& name);
RgbaImage decode_tiff(std::FILE* file, const std::string& name);

}  // namespace pelorin
