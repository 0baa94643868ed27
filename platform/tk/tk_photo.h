// Tk photo images made from RGBA images: the preview on the canvas and the
// window icon.
//
// Pixels go in through Tk_PhotoPutBlock with the channel offsets {0,1,2,3},
// so the picture keeps its straight alpha and the canvas background shows
// through its transparent parts.
//
// Ownership: a TkPhoto owns its Tk image and deletes it when destroyed; a
// canvas item that shows it turns blank then. Move-only.
// REQUIRES: the TkInterp outlives its photos.
// Threads: the interpreter's thread only.
// Errors: TclError with Tk's message (for example when PNG data cannot be
// decoded); std::bad_alloc.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/image/rgba_image.h"
#include "platform/tk/tk_interp.h"

namespace pelorin {

class TkPhoto {
 public:
  // A photo image holding a copy of `image`'s pixels.
  static TkPhoto from_rgba(TkInterp& tk, const RgbaImage& image);
  // A photo image decoded by Tk from PNG file content.
  static TkPhoto from_png_bytes(TkInterp& tk, const std::vector<std::uint8_t>& png);

  TkPhoto(TkPhoto&& other) noexcept;
  TkPhoto& operator=(TkPhoto&& other) noexcept;
  TkPhoto(const TkPhoto&) = delete;
  TkPhoto& operator=(const TkPhoto&) = delete;
  ~TkPhoto();

  // The Tk image name, for -image options.
  const std::string& name() const { return name_; }
  int width() const;
  int height() const;

 private:
  TkPhoto(TkInterp& tk, std::string name) : tk_(&tk), name_(std::move(name)) {}
  void release() noexcept;

  TkInterp* tk_;
  std::string name_;
};

}  // namespace pelorin
