// Saving the full-size gore image.
#include <algorithm>
#include <cctype>
#include <filesystem>
#include <iostream>
#include <stdexcept>
#include <string>

#include "desktop/conversion_values.h"
#include "desktop/flatten.h"
#include "desktop/gore_app.h"
#include "desktop/parameter_controls.h"
#include "platform/image/compose.h"
#include "platform/image/image_file.h"
#include "platform/tk/tk_dialogs.h"
#include "platform/tk/tk_widgets.h"

namespace pelorin {

namespace {

// JPEG for a name whose text after its last "." is "jpg" or "jpeg" in any
// case; PNG for everything else, whatever the name says.
bool names_jpeg(const std::string& path) {
  const std::size_t dot = path.rfind('.');
  if (dot == std::string::npos) return false;
  std::string ext = path.substr(dot + 1);
  std::transform(ext.begin(), ext.end(), ext.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return ext == "jpg" || ext == "jpeg";
}

}  // namespace

void GoreApp::save_output_image() {
  if (!output_image) {
    show_error(tr_msg("error"), tr_msg("no_output_image"));
    return;
  }
  const std::string path =
      ask_save_file(tk_, {{"PNG", {"*.png"}}, {"JPEG", {"*.jpg", "*.jpeg"}}}, ".png");
  if (path.empty()) return;

  try {
    set_text(tk_, save_message_label, tr_msg("saving_image_message"));
    tk_.update();

    // Read in the engine's argument order, so the first unreadable control
    // is the one reported; the rendering setting is the engine's to refuse,
    // which it does only once every control has been read.
    ConversionValues values = read_controls(*this, kSaveImageReadOrder);
    values.warp.min_row_width = setting_number(min_row_width, "min_row_width");
    // A handler that ran in the update may have closed the picture.
    if (!input_image) throw std::runtime_error("no picture is open any more");
    RgbaImage highres_image = convert_image(*input_image, values, /*highres=*/true);
    const int width = highres_image.width();
    const int height = highres_image.height();

    const std::filesystem::path file(path);
    std::string bg_color = bg_color_var.get();
    if (names_jpeg(path)) {
      if (bg_color == "transparent") bg_color = "white";
      RgbImage rgb = flatten_onto_rgb(highres_image, color_from_name(bg_color));
      highres_image = RgbaImage();  // a full-size picture less while encoding
      encode_jpeg_file(file, rgb, image_dpi);
    } else if (bg_color == "transparent") {
      encode_png_file(file, highres_image, image_dpi);
    } else {
      // The encoder flattens each band as it compresses it: no second
      // full-size picture.
      const Rgba background = color_from_name(bg_color);
      encode_png_file(
          file, width, height,
          [&](int top, int rows, std::uint8_t* out) {
            flatten_rows_onto(highres_image, background, top, rows, out);
          },
          image_dpi);
    }

    set_text(tk_, save_message_label, "");
    tk_.update();
    show_info(tr_msg("info"), tr_msg("save_success"));
    if (debug_on()) {
      std::cout << "保存用処理完了（高解像度）: " << width << "x" << height << '\n' << std::flush;
    }
  } catch (const std::exception& e) {
    set_text(tk_, save_message_label, "");
    tk_.update_idletasks();
    show_error(tr_msg("save_error"), e.what());
  }
}

}  // namespace pelorin
