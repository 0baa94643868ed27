// Opening an image and reading its resolution.
#include <filesystem>
#include <optional>
#include <stdexcept>

#include "desktop/gore_app.h"
#include "platform/image/image_file.h"
#include "platform/tk/tk_dialogs.h"
#include "platform/tk/tk_window.h"

namespace pelorin {

namespace {

constexpr Dpi kFallbackDpi{300.0, 300.0};

// A TIFF resolution tag as dots per unit; a rational is its quotient.
// Throws for an absent tag or a zero denominator.
double tiff_tag_number(const std::optional<TiffTagValue>& tag, const char* name) {
  if (!tag) throw std::runtime_error(std::string("TIFF tag ") + name + " is absent");
  const std::optional<double> number = tiff_number(*tag);
  if (!number) throw std::domain_error(std::string("TIFF tag ") + name + " has denominator 0");
  return *number;
}

}  // namespace

void GoreApp::select_input_file() {
  const std::string path =
      ask_open_file(tk_, {
                             {"Image files", {"*.png", "*.jpg", "*.jpeg", "*.tif", "*.tiff"}},
                             {"PNG", {"*.png"}},
                             {"JPEG", {"*.jpg", "*.jpeg"}},
                             {"TIFF", {"*.tif", "*.tiff"}},
                         });
  if (path.empty()) return;

  const std::filesystem::path file(path);
  const DecodedImage image = decode_image_file(file);
  image_dpi = get_image_dpi(image);
  // The old picture stays until the new one is decoded, so a file whose
  // pixels cannot be read leaves the window with what it had.
  input_image = image.to_rgba();
  run_conversion();
  set_window_title(tk_, "Pelorin - " + file.filename().string());
}

Dpi GoreApp::get_image_dpi(const DecodedImage& image) {
  if (const std::optional<Dpi>& dpi = image.dpi()) return *dpi;
  if (!image.tiff_tags()) return kFallbackDpi;
  try {
    const double x = tiff_tag_number(image.tiff_tags()->x_resolution, "XResolution");
    const double y = tiff_tag_number(image.tiff_tags()->y_resolution, "YResolution");
    if (x <= 0 || y <= 0) {
      show_error(tr_msg("error"), tr_msg("dpi_error_message"));
      return kFallbackDpi;
    }
    return {x, y};
  } catch (const std::exception&) {
    // Unreadable resolution tags are common in the wild and not worth a word.
    return kFallbackDpi;
  }
}

}  // namespace pelorin
