// Conversion of RGBA rows between straight and premultiplied alpha, shared by
// the resampler and the decoders of files that store associated alpha.
//
// Both directions round to nearest: premultiplied = round(c * a / 255),
// straight = min(255, round(c * 255 / a)); a pixel of alpha 0 becomes
// (0, 0, 0, 0). Opaque pixels pass unchanged both ways.
// Threads: pure functions. Throws nothing.
#pragma once

#include <cstdint>

namespace pelorin {

// `count` pixels from `src` to `dst` (which may be the same row).
void premultiply_row(const std::uint8_t* src, std::uint8_t* dst, int count);

// In place.
void unpremultiply_row(std::uint8_t* pixels, int count);

// Whether every one of `count` pixels has alpha 255 (then both conversions
// are the identity).
bool row_is_opaque(const std::uint8_t* pixels, int count);

}  // namespace pelorin
