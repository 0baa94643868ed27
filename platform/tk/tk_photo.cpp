/*
 * Creates Tk photo images from raw RGBA pixels or PNG bytes and ties each one's life to a C++
 * object. The factories wrap the name Tk returns at once, so when from_rgba() fails later, the
 * destructor still deletes the image. A null tk_ marks an object that owns nothing, which is the
 * state a move or release() leaves.
 */
#include "platform/tk/tk_photo.h"

#include <tk.h>

#include <utility>

namespace pelorin {

TkPhoto TkPhoto::from_rgba(TkInterp& tk, const RgbaImage& image) {
  TkPhoto photo(tk, tk.call({"image", "create", "photo"}));
  // The Tk image exists by now, so an empty picture still gives a valid name, just with no pixels
  // put.
  if (image.empty()) return photo;
  const TclObj name(photo.name_);
  Tk_PhotoHandle handle = Tk_FindPhoto(tk.raw(), Tcl_GetString(name.get()));
  if (handle == nullptr) throw TclError("photo image " + photo.name_ + " vanished");
  Tk_PhotoImageBlock block{};
  // Tk only reads the block; the cast is its API's, not a licence to write.
  block.pixelPtr = const_cast<unsigned char*>(image.data());
  block.width = image.width();
  block.height = image.height();
  block.pitch = static_cast<int>(image.stride());
  block.pixelSize = RgbaImage::kChannels;
  block.offset[0] = 0;
  block.offset[1] = 1;
  block.offset[2] = 2;
  block.offset[3] = 3;
  // COMPOSITE_SET replaces the target pixels, alpha included, instead of blending over what is
  // there.
  if (Tk_PhotoPutBlock(tk.raw(), handle, &block, 0, 0, image.width(), image.height(),
                       TK_PHOTO_COMPOSITE_SET) != TCL_OK) {
    throw TclError(to_utf8(Tcl_GetObjResult(tk.raw())));
  }
  return photo;
}

TkPhoto TkPhoto::from_png_bytes(TkInterp& tk, const std::vector<std::uint8_t>& png) {
  return TkPhoto(tk, tk.call({"image", "create", "photo", "-format", "png", "-data",
                              TclObj::bytes(png.data(), png.size())}));
}

TkPhoto::TkPhoto(TkPhoto&& other) noexcept
    : tk_(std::exchange(other.tk_, nullptr)), name_(std::move(other.name_)) {}

TkPhoto& TkPhoto::operator=(TkPhoto&& other) noexcept {
  if (this != &other) {
    // Must come before name_ is overwritten, because release() deletes the old image by that name.
    release();
    tk_ = std::exchange(other.tk_, nullptr);
    name_ = std::move(other.name_);
  }
  return *this;
}

TkPhoto::~TkPhoto() { release(); }

void TkPhoto::release() noexcept {
  if (tk_ == nullptr) return;
  try {
    tk_->call({"image", "delete", name_});
  } catch (...) {
    // The interpreter may already have deleted it; nothing is left to free.
  }
  tk_ = nullptr;
}

int TkPhoto::width() const { return std::stoi(tk_->call({"image", "width", name_})); }
int TkPhoto::height() const { return std::stoi(tk_->call({"image", "height", name_})); }

}  // namespace pelorin
