// The quick way through the image data of the commonest PNGs (8-bit grey,
// grey + alpha, RGB or RGBA, not interlaced, no tRNS): ISA-L inflates the
// IDAT stream as it is read while a second thread undoes the row filters
// straight into the RGBA picture.
//
// libpng stays the reference. This decoder claims a picture only when every
// check libpng makes passes (each IDAT CRC, the zlib header and Adler-32,
// exactly the bytes the rows need with the stream ending at the end of a
// chunk, known filter types), and so only for data libpng decodes to the
// same pixels. On anything else, damaged or merely unusual, it declines and
// the caller decodes the file with libpng, whose verdict stands.
//
// Threads: the second thread comes from platform/parallel; when none can be
// started the calling thread does both halves. `image` belongs to the call
// until it returns.
// Errors: declines (returns false) for whatever the file holds; throws only
// when memory for its buffers runs out (std::bad_alloc), after which the
// caller falls back on libpng as well.
#pragma once

#include <cstdio>

#include "platform/image/rgba_image.h"

namespace pelorin {

struct PngFastLayout {
  int width = 0;
  int height = 0;
  int channels = 0;  // 1 grey, 2 grey + alpha, 3 RGB, 4 RGBA; 8 bits each
};

// Whether this build takes pictures of this layout at all (SSE2, and rows of
// a sane width).
bool png_fast_layout_supported(const PngFastLayout& layout);

// Decodes the IDAT chunks starting with the one at byte `first_idat` of
// `file` (its length field) into `image`, which is layout.width x
// layout.height. True: every row is written, as libpng would write it.
// False: declined; any row may have been written.
bool decode_png_idat_fast(std::FILE* file, long first_idat, const PngFastLayout& layout,
                          RgbaImage& image);

}  // namespace pelorin
