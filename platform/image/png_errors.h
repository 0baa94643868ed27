// The error plumbing that the PNG reader and writer share over libpng.
//
// libpng reports errors by longjmp. Every libpng call that can fail runs inside
// a small guarded_* function that holds no object with a destructor: the
// longjmp lands in the guarded function's own setjmp, which returns false, and
// the C++ caller throws. No C++ frame is ever jumped over.
#pragma once

#include <png.h>

namespace pelorin {

// Where on_error leaves libpng's message for the C++ caller.
struct PngErrorState {
  char message[256];
};

// libpng's error callback: keeps the message, then jumps back to the guard.
void png_on_error(png_structp png, png_const_charp message);
// libpng's warning callback: warnings are dropped.
void png_on_warning(png_structp png, png_const_charp message);

}  // namespace pelorin
