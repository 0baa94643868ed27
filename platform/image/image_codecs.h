// The codec entry points behind image_file.h, one implementation file per
// format. Each reads from the start of `file`; `name` is the path for messages.
// Errors: std::runtime_error naming the file (see image_file.h).
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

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
void write_png(std::FILE* file, const std::string& name, const std::uint8_t* pixels, int width,
               int height, int channels, Dpi dpi);

ImageHeader read_jpeg_header(std::FILE* file, const std::string& name);
RgbaImage decode_jpeg(std::FILE* file, const std::string& name);
void write_jpeg(std::FILE* file, const std::string& name, const RgbImage& image, Dpi dpi);

ImageHeader read_tiff_header(std::FILE* file, const std::string& name);
RgbaImage decode_tiff(std::FILE* file, const std::string& name);

}  // namespace pelorin
