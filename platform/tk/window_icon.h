// The main window's icon from a Windows icon file (.ico).
//
// Tk 8.6 on X11 cannot read .ico files, but it decodes PNG itself, and a
// modern .ico stores its large images as PNG. So the PNG image of the icon
// (the 64 x 64 one, else the largest PNG entry) is taken out of the file and
// handed to Tk, and the window gets it through `wm iconphoto`.
//
// Threads: the interpreter's thread only.
// Errors: std::runtime_error naming the file for a file that is missing,
// cut off, not an icon file or without a PNG entry; TclError when Tk cannot
// decode the PNG.
#pragma once

#include <cstdint>
#include <filesystem>
#include <vector>

#include "platform/tk/tk_interp.h"
#include "platform/tk/tk_photo.h"

namespace pelorin {

// The PNG bytes of the icon image described above.
std::vector<std::uint8_t> png_image_of_icon(const std::vector<std::uint8_t>& ico,
                                            const std::string& file_name);

// Sets the icon of the root window "." (and of its later toplevels) from the
// icon file at `path`. The returned photo holds the picture; keep it while the
// window lives.
TkPhoto set_window_icon(TkInterp& tk, const std::filesystem::path& path);

// Sets the icon of the root window and its later toplevels to the icon file
// at `path`, which Tk reads itself: for Windows, where Tk reads .ico files.
void set_window_icon_file(TkInterp& tk, const std::filesystem::path& path);

}  // namespace pelorin
