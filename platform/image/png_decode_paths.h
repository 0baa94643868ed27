// The two PNG decoders behind decode_png(), one at a time: for the tests and
// the fuzzer that hold the fast one to libpng's pixels and verdicts. The
// program itself only ever calls decode_png().
// Threads and errors: as decode_png() (image_codecs.h).
#pragma once

#include <cstdio>
#include <optional>
#include <string>

#include "platform/image/rgba_image.h"

namespace pelorin {

// libpng alone, as decode_png() falls back on it.
RgbaImage decode_png_with_libpng(std::FILE* file, const std::string& name);

// The fast decoder alone: the picture when it claims the file, none when it
// declines it (a layout it does not take, damage, anything unusual). Throws
// what reading the header or the budget throws.
std::optional<RgbaImage> decode_png_fast_only(std::FILE* file, const std::string& name);

}  // namespace pelorin
