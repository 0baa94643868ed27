#include "platform/image/image_file.h"

#include <cerrno>
#include <cstring>
#include <new>
#include <stdexcept>
#include <string>
#include <utility>

#include "platform/file/replace_file.h"
#include "platform/image/image_codecs.h"
#include "platform/image/pixel_budget.h"

namespace pelorin {
namespace {

std::optional<ImageFormat> sniff_format(std::FILE* file) {
  // A file shorter than 8 bytes is no error here: n guards each comparison, so the zero filler is
  // not mistaken for content. The rewind gives the codec the file from its start.
  unsigned char head[8] = {};
  const std::size_t n = std::fread(head, 1, sizeof head, file);
  std::rewind(file);
  static const unsigned char kPng[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  if (n >= 8 && std::memcmp(head, kPng, 8) == 0) return ImageFormat::kPng;
  if (n >= 3 && head[0] == 0xff && head[1] == 0xd8 && head[2] == 0xff) return ImageFormat::kJpeg;
  // TIFF states its byte order first, "II" for little-endian and "MM" for big-endian, so the
  // 16-bit version that follows has its zero byte last or first. Version 42 is classic TIFF, 43 is
  // BigTIFF.
  if (n >= 4 && ((head[0] == 'I' && head[1] == 'I' && (head[2] == 42 || head[2] == 43) &&
                  head[3] == 0) ||
                 (head[0] == 'M' && head[1] == 'M' && head[2] == 0 &&
                  (head[3] == 42 || head[3] == 43)))) {
    return ImageFormat::kTiff;
  }
  return std::nullopt;
}

}  // namespace

const char* format_name(ImageFormat format) {
  switch (format) {
    case ImageFormat::kPng: return "PNG";
    case ImageFormat::kJpeg: return "JPEG";
    case ImageFormat::kTiff: return "TIFF";
  }
  return "?";
}

DecodedImage::DecodedImage(DecodedImage&& other) noexcept
    : name_(std::move(other.name_)),
      file_(std::exchange(other.file_, nullptr)),
      format_(other.format_),
      width_(other.width_),
      height_(other.height_),
      dpi_(other.dpi_),
      tiff_tags_(std::move(other.tiff_tags_)) {}

DecodedImage& DecodedImage::operator=(DecodedImage&& other) noexcept {
  // Without this test, self-assignment would close the file that the object still needs.
  if (this != &other) {
    if (file_ != nullptr) std::fclose(file_);
    name_ = std::move(other.name_);
    file_ = std::exchange(other.file_, nullptr);
    format_ = other.format_;
    width_ = other.width_;
    height_ = other.height_;
    dpi_ = other.dpi_;
    tiff_tags_ = std::move(other.tiff_tags_);
  }
  return *this;
}

DecodedImage::~DecodedImage() {
  if (file_ != nullptr) std::fclose(file_);
}

DecodedImage decode_image_file(const std::filesystem::path& path) {
  DecodedImage image;
  image.name_ = path.string();
  image.file_ = std::fopen(path.c_str(), "rb");
  if (image.file_ == nullptr) {
    throw std::runtime_error(image.name_ + ": cannot open: " + std::strerror(errno));
  }
  const std::optional<ImageFormat> format = sniff_format(image.file_);
  if (!format) throw std::runtime_error("cannot identify image file '" + image.name_ + "'");
  image.format_ = *format;
  ImageHeader header;
  try {
    switch (*format) {
      case ImageFormat::kPng: header = read_png_header(image.file_, image.name_); break;
      case ImageFormat::kJpeg: header = read_jpeg_header(image.file_, image.name_); break;
      case ImageFormat::kTiff: header = read_tiff_header(image.file_, image.name_); break;
    }
  } catch (const std::bad_alloc&) {
    throw std::runtime_error(image.name_ + ": not enough memory to read the " +
                             format_name(*format) + " header");
  }
  check_image_size(image.name_, header.width, header.height);
  image.width_ = static_cast<int>(header.width);
  image.height_ = static_cast<int>(header.height);
  image.dpi_ = header.dpi;
  image.tiff_tags_ = std::move(header.tiff_tags);
  return image;
}

RgbaImage DecodedImage::to_rgba() const {
  RgbaImage pixels;
  try {
    switch (format_) {
      case ImageFormat::kPng: pixels = decode_png(file_, name_); break;
      case ImageFormat::kJpeg: pixels = decode_jpeg(file_, name_); break;
      case ImageFormat::kTiff: pixels = decode_tiff(file_, name_); break;
    }
  } catch (const std::bad_alloc&) {
    // The budget counts the memory free, not the address space a limit
    // (ulimit -v) leaves, nor the decoders' own buffers.
    throw std::runtime_error(name_ + ": not enough memory to decode a " + std::to_string(width_) +
                             " x " + std::to_string(height_) + " picture");
  }
  if (pixels.width() != width_ || pixels.height() != height_) {
    throw std::runtime_error(name_ + ": the picture's size differs from its header's");
  }
  return pixels;
}

namespace {

// The rows of a picture in memory, handed out where they are.
PngRows rows_in(const std::uint8_t* pixels, std::size_t stride) {
  return [pixels, stride](int top, int, std::vector<std::uint8_t>&) {
    return pixels + stride * static_cast<std::size_t>(top);
  };
}

void encode_png(const std::filesystem::path& path, int width, int height, int channels,
                const PngRows& rows, Dpi dpi) {
  replace_file(path, [&](std::FILE* f) {
    write_png(f, path.string(), width, height, channels, rows, dpi);
  });
}

}  // namespace

void encode_png_file(const std::filesystem::path& path, const RgbaImage& image, Dpi dpi) {
  encode_png(path, image.width(), image.height(), RgbaImage::kChannels,
             rows_in(image.data(), image.stride()), dpi);
}

void encode_png_file(const std::filesystem::path& path, const RgbImage& image, Dpi dpi) {
  encode_png(path, image.width(), image.height(), RgbImage::kChannels,
             rows_in(image.data(), image.stride()), dpi);
}

void encode_png_file(const std::filesystem::path& path, int width, int height,
                     const RgbaRowMaker& make_rows, Dpi dpi) {
  const std::size_t stride = static_cast<std::size_t>(width) * RgbaImage::kChannels;
  encode_png(path, width, height, RgbaImage::kChannels,
             [&](int top, int count, std::vector<std::uint8_t>& scratch) {
               scratch.resize(stride * static_cast<std::size_t>(count));
               make_rows(top, count, scratch.data());
               return static_cast<const std::uint8_t*>(scratch.data());
             },
             dpi);
}

void encode_jpeg_file(const std::filesystem::path& path, const RgbImage& image, Dpi dpi) {
  replace_file(path, [&](std::FILE* f) { write_jpeg(f, path.string(), image, dpi); });
}

}  // namespace pelorin
