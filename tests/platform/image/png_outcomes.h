// What a PNG file decodes to along each road: the public decode, libpng
// alone and the fast decoder alone (platform/image/png_decode_paths.h).
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "platform/image/rgba_image.h"

namespace pelorin::testing_support {

// A picture, or the message of the std::runtime_error that refused the file.
struct DecodeOutcome {
  std::optional<RgbaImage> image;
  std::string error;
};

// decode_image_file() and to_rgba(), as the program decodes.
DecodeOutcome decode_publicly(const std::filesystem::path& path);
DecodeOutcome decode_with_libpng_only(const std::filesystem::path& path);
// The picture when the fast decoder claims the file; none when it declines
// it or libpng refuses its header.
std::optional<RgbaImage> decode_fast_only(const std::filesystem::path& path);

bool same_pixels(const RgbaImage& a, const RgbaImage& b);

// Adds a test failure unless both are the same picture or the same message.
void expect_same_outcome(const DecodeOutcome& got, const DecodeOutcome& want);

}  // namespace pelorin::testing_support
