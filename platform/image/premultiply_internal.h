// The variants of premultiply_row(): premultiply_scalar.cpp, which every
// build compiles, and premultiply_sse2.cpp, which x86-64 uses. Both give the
// bytes premultiply.h promises for any row; the tests hold them to it.
// Not for use outside the image layer.
#pragma once

#include <cstdint>

namespace pelorin::premultiply_internal {

// premultiply_row()'s contract: `count` pixels from `src` to `dst`, which may
// be the same row.
void premultiply_row_scalar(const std::uint8_t* src, std::uint8_t* dst, int count);
#if defined(__SSE2__)
void premultiply_row_sse2(const std::uint8_t* src, std::uint8_t* dst, int count);
#endif

}  // namespace pelorin::premultiply_internal
