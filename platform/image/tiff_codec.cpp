#include <stdexcept>

#include "platform/image/image_codecs.h"

namespace pelorin {

ImageHeader read_tiff_header(std::FILE*, const std::string& name) {
  throw std::runtime_error(name + ": TIFF files cannot be read yet");
}
RgbaImage decode_tiff(std::FILE*, const std::string& name) {
  throw std::runtime_error(name + ": TIFF files cannot be read yet");
}

}  // namespace pelorin
