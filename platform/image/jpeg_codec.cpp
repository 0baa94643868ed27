#include <stdexcept>

#include "platform/image/image_codecs.h"

namespace pelorin {

ImageHeader read_jpeg_header(std::FILE*, const std::string& name) {
  throw std::runtime_error(name + ": JPEG files cannot be read yet");
}
RgbaImage decode_jpeg(std::FILE*, const std::string& name) {
  throw std::runtime_error(name + ": JPEG files cannot be read yet");
}
void write_jpeg(std::FILE*, const std::string& name, const RgbImage&, Dpi) {
  throw std::runtime_error(name + ": JPEG files cannot be written yet");
}

}  // namespace pelorin
